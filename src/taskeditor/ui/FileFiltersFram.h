#pragma once
#include "taskeditor/FileFiltersState.h"
#include "taskeditor/ui/MaskFrme.h"

#include <QFrame>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QTreeWidget;

// The file filter of one source object on six pages: exclusions, masks,
// date, size, attributes and the rest. The host dialog sets the fields
// below, calls Init with the object's filter and ControlsToFF at OK.
class TFileFiltersFrame : public QFrame {
    Q_OBJECT
public:
    explicit TFileFiltersFrame(QWidget *parent = nullptr);

    // Set by the host.
    QLineEdit *edPath = nullptr;
    QLabel *lblPath = nullptr;
    bool IsNET = false;
    QGroupBox *gbAccessParam = nullptr;
    QLineEdit *edLogin = nullptr;
    QLineEdit *edPassword = nullptr;
    quint8 DataType_in = 0;
    QString Connection_in;

    void Init(TFilterHost host, const TFileFilters &ff);
    // False (a warning was shown, its page brought up) when incomplete.
    bool ControlsToFF(TSourceData &SD_out);
    // The controls as state (for a host that writes the filter itself), and
    // after a refusal the controls again with the page of the refusal.
    TFileFiltersState &State();
    void ShowRefusal(TFileFiltersState::Tab tab);
    // The source path holds a mask or an expression: only all sub-folders.
    void SetPathPattern(bool hasPattern);

    QTabWidget *pcFilters;
    // Exclusions
    QRadioButton *rbSubAll;
    QRadioButton *rbSubNone;
    QRadioButton *rbSubExcept;
    QTreeWidget *VTSubfolders;
    QPushButton *btnAdd;
    QMenu *pmAdd;
    QAction *miAddSubfolder;
    QAction *miAddMask;
    QAction *miAddRegEx;
    QPushButton *btnEdit;
    QPushButton *btnDelete;
    // Masks
    TMaskFrame *MaskFrame;
    // Date
    QRadioButton *rbDateAll;
    QRadioButton *rbDateCond;
    QGroupBox *gbDateConditions;
    QRadioButton *rbCreated;
    QRadioButton *rbModified;
    QRadioButton *rbAge;
    QComboBox *cbAgeOp;
    QSpinBox *seAge;
    QComboBox *cbAgeUnit;
    QRadioButton *rbDate;
    QComboBox *cbDateOp;
    QDateEdit *dtpDate;
    QRadioButton *rbMaxDate;
    // Size
    QRadioButton *rbSizeAll;
    QRadioButton *rbSize;
    QComboBox *cbSizeOp;
    QLineEdit *edSize;
    QComboBox *cbSizeUnit;
    // Attributes
    QRadioButton *rbAttrAll;
    QRadioButton *rbAttr;
    QCheckBox *cbReadOnly;
    QCheckBox *cbHidden;
    QCheckBox *cbSysFile;
    // Other
    QCheckBox *cbEmptyFolders;

    void AddSubfolderClick();
    void AddMaskClick(bool isMask);
    void EditClick();
    void DeleteClick();
    void SetSubfoldersControls();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *makeSubfoldersPage();
    QWidget *makeDatePage();
    QWidget *makeSizePage();
    QWidget *makeAttrPage();
    QWidget *makeOtherPage();
    void toState();
    void fromState();
    void fillSubfolders();
    void enableControls();
    QString pathCaption() const;
    bool credentialsShown() const;
    void addRemoteSubfolders(const QString &folder);
    void addLocalSubfolders(const QString &folder);

    TFileFiltersState state_;
    TFilterHost host_ = TFilterHost::Local;
};
