#pragma once
#include <QDialog>
#include <QIcon>
#include <exception>
#include <functional>
#include <initializer_list>

#include "remote/ConnectionChecks.h"

class QFormLayout;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class TTimeDifferenceFrame;

// What the connection dialogs of the remote kinds share: the note panel at
// the top (shown when a caller put a text into lblNote), the caption, the
// description, the red "connecting" label beside Test, OK and Cancel; F1
// opens the help page, Esc closes as Cancel; the network actions run on a
// worker while the window keeps painting and drops user input.
class TRemoteConnectionForm : public QDialog {
    Q_OBJECT
public:
    QFrame *pnlTop;
    QLabel *lblNote;
    QLabel *lblCaption;
    QLabel *lblDescription;
    QLineEdit *edDescription;
    QLabel *lblTesting;
    QPushButton *btnTest;
    QPushButton *btnOK;
    QPushButton *btnCancel;

protected:
    TRemoteConnectionForm(QWidget *parent, const QString &name);

    // The form's rows (a form layout of label and field), then the
    // description row and the buttons (Test and OK only when asked).
    QFormLayout *body();
    void finishLayout(bool withTestAndOK, QWidget *beforeButtons = nullptr);
    // Shows or hides the note panel by lblNote's text.
    void showNote();
    // Runs the work on a worker thread and returns when it ended; meanwhile
    // the window paints and user input is dropped. An exception of the work
    // is raised again here.
    void runAside(const std::function<void()> &work);
    // Shows the box of an action; nothing for an empty text.
    static void showBox(const TDialogBox &box);
    // True for a passed check; else its warning, and the focus goes to the
    // control of its field.
    static bool passedOrWarned(const TFieldCheck &check, std::initializer_list<std::pair<int, QWidget *>> controls);
    // The red label while a test connects.
    void testing(const QString &address, bool on);
    // Test: the button disabled and the red label shown while the test runs
    // aside, then its box.
    void testConnection(const QString &address, const std::function<TDialogBox()> &test);
    // Automatic time difference: the frame's button disabled and the busy
    // panel shown while the measurement runs aside; a measured difference
    // goes into the frame; then its box.
    void measureDifference(TTimeDifferenceFrame *frame, const QString &address,
                           const std::function<TDifferenceOutcome()> &measure);
    // OK: stores the row; with a reference it goes to out and the dialog
    // closes, else the error box and the dialog stays.
    void storeAndClose(const std::function<QString(QString &error)> &store, QString &out);
    // An eye button that shows and masks the password field.
    QToolButton *eyeButton(QLineEdit *password, const QString &name);
    // A password field with its eye button in one row.
    QWidget *passwordRow(QLineEdit *password, QToolButton *eye);
    // Translates the form's texts when a translation engine runs.
    void translate();

    void keyPressEvent(QKeyEvent *event) override;
    // Each time the dialog is shown (not when the window system shows it again).
    void showEvent(QShowEvent *event) override;
    virtual void FormShow() = 0;

private:
    QFormLayout *body_;
    QIcon eyeOpen_, eyeClosed_;
};

// Controls that a check box or radio button switches: enabled with the
// window colour, or disabled with the button-face colour.
void SwitchControls(std::initializer_list<QWidget *> controls, bool on);
