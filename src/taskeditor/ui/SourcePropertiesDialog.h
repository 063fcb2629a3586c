#pragma once
#include "foundation/stored/StoredTexts.h"
#include "taskeditor/ObjectPropertiesState.h"

#include <QDialog>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class TFileFiltersFrame;

// What the local and the remote properties dialogs of a source object
// share: the title, the path row, the level choice with its help, the
// filter frame and the buttons. Each dialog adds its own controls to
// pnlParams and its rules for paths, browsing and OK.
class TSourcePropertiesDialog : public QDialog {
    Q_OBJECT
public:
    TSourceData SD_in;
    TSourceData SD_out;

    QLabel *lblTitle;
    QLabel *lblPath;
    QLineEdit *edPath;
    QPushButton *btnBrowse;
    QFrame *pnlParams;
    QLabel *lblDestPathLevel;
    QComboBox *cbDestPathLevel;
    QPushButton *btnHelpDestPath;
    TFileFiltersFrame *FileFiltersFrame;
    QPushButton *btnOK;
    QPushButton *btnCancel;

    // The texts prepared at creation.
    QString NotSave_st, SaveFull_st, FolderParams_st, FileParams_st;

    void btnHelpDestPathClick();
    virtual void FormShow() = 0;
    virtual void edPathExit() = 0;

protected:
    TSourcePropertiesDialog(bool isNET, QWidget *parent);

    // Fills the level choice for the path, keeping the current choice where it is still offered.
    void refillLevels(const QString &path, bool isFile);
    // FormShow's level: the item of SD_in.DestPathLevel or its fallback.
    void selectStoredLevel();
    // Disables the sub-folder choices other than all for a path with a pattern.
    void applyPathPattern();
    // The filter frame's page for a folder; no filter for a file.
    void showFilter(bool isFile);
    // The start of FormShow: SD_out cleared, the path shown (without its
    // change handler) and the path controls enabled by the flags.
    void startShow(bool pathEditable, bool pathSelectable);
    // The path and level as OK reads them.
    ObjectProperties::TObjectInput pathInput(bool pathEditable) const;
    // OK: SD_out built and the dialog closed, or the refusal shown.
    void confirm(const ObjectProperties::TObjectInput &input);

    QVBoxLayout *paramsLayout;
    bool isNET_;

    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool shown_ = false;
};
