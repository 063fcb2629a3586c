#pragma once
#include "taskeditor/SelectFolderState.h"

#include <QDialog>
#include <QIcon>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class TVolumeBindFrame;

// The folder dialog with credentials: one local or network folder, typed or
// picked, with a login and password for a share. Set the *_in fields,
// exec(); after OK selectedPath_out holds the folder.
class TSelectFolderForm : public QDialog {
    Q_OBJECT
public:
    // The pause before the folder dialog opens by itself.
    static constexpr int kAutoBrowseMs = 300;

    explicit TSelectFolderForm(QWidget *parent = nullptr);

    TStoragePath selectedPath_in;
    bool autoBrowse_in = false;
    QString offer_dop_in;
    TStoragePath selectedPath_out;

    QLabel *lblPath;
    QLineEdit *edPath;
    QPushButton *btnBrowse;
    TVolumeBindFrame *VolumeBindFrame;
    QLabel *lblLogin;
    QLineEdit *edLogin;
    QLabel *lblPassword;
    QLineEdit *edPassword;
    QToolButton *btnShowPwd;
    QPushButton *btnTest;
    QFrame *pnlGrouping; // the date variables a destination may hold; the search hides it
    QPushButton *btnOK;
    QPushButton *btnCancel;
    QPushButton *btnHelp;

    void edPathChange();
    void edPathExit();
    void btnBrowseClick();
    void btnTestClick();
    void btnOKClick();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormShow();
    void toState();
    QFrame *makeGroupingPanel();

    TSelectFolderState state_;
    QIcon eyeOpen_, eyeClosed_;
    bool shown_ = false;
};
