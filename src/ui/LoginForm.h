#pragma once
#include "foundation/diagnostics/MessageBoxes.h"

#include <QDialog>
#include <QIcon>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QToolButton;

// The program-password prompt. The caller checks the typed password
// itself and shows the prompt again after a wrong one. The link under the
// field asks the control question; a right answer closes the prompt with
// OK and sets QArez, a wrong one is counted, and after three wrong answers
// in one login the link is disabled.
class TLoginForm : public QDialog {
    Q_OBJECT
public:
    explicit TLoginForm(QWidget *parent = nullptr);

    QString p_in;         // the stored password as the caller holds it; never shown
    QString question_in;  // the control question
    QString answer_in;    // the stored answer (hashed or plain), checked unless answerCheck is set
    std::function<bool(const QString &answer)> answerCheck;
    bool QArez = false;   // the control question was answered right
    int WrongAnswers = 0; // wrong control answers in this login, counted on from the caller's
    QWidget *minimizeOnShow = nullptr;  // the main window, minimised when the program started with "-minimize"

    QLabel *lblPrompt;
    QLineEdit *edPassword;
    QToolButton *btnShowPwd;
    QLabel *lblForg;
    QLabel *LabelLang;
    QPushButton *btnOK;
    QPushButton *btnCancel;
    QTimer *Timer1;  // one shot, 300 ms after a layout switch
    QIcon eyeOpen, eyeClosed;

    // Asks the control question (the link's click).
    void lblForgClick();
    // Shows the keyboard layout's language.
    void RefreshLabelLang();
    // Where the label reads the layout's language; GetKeyboardLang(3) unless set.
    std::function<QString()> keyboardLang;

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void updateLink();
};

// The keyboard label's text for a language name: "[" + name + "]", empty
// without a name; and whether it is shown in red (any language but ENG).
QString KeyboardLabelText(const QString &lang);
bool KeyboardLabelWarns(const QString &lang);

// Shows a login request modally and answers it.
BoxAnswer RunLoginForm(const BoxRequest &request, QWidget *parent = nullptr);
