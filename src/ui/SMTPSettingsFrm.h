#pragma once
#include "foundation/net/SmtpSettings.h"

#include <QDialog>
#include <QIcon>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

// Edits one saved SMTP connection (a row of kind 9 of `Connections`):
// Connection_in names the row ("@" + id + ";", empty for a new one), a note
// may be put into lblNote before showing; OK stores the row and sets
// Connection_out, Cancel stores nothing. Test sends a message with the
// entered settings.
class TSMTPSettingsForm : public QDialog {
    Q_OBJECT
public:
    explicit TSMTPSettingsForm(QWidget *parent = nullptr);

    QString Connection_in;
    QString Connection_out;

    QFrame *pnlTop;
    QLabel *lblNote;
    QLabel *lblCaption;
    QLabel *lblSenderEmail;
    QLineEdit *edFromEmail;
    QLabel *lblSMTPhost;
    QLineEdit *edSMTPHost;
    QLabel *lblSMTPPort;
    QLineEdit *edSMTPPort;
    QCheckBox *chkSMTPAuth;
    QLabel *lblSMTPLogin;
    QLineEdit *edSMTPLogin;
    QLabel *lblSMTPPwd;
    QLineEdit *edSMTPPassword;
    QToolButton *btnShowPwdSMTP;
    QLabel *Label2;
    QLineEdit *edDescription;
    QLabel *lblSendingTest;
    QPushButton *btnTest;
    QPushButton *btnOK;
    QPushButton *btnCancel;

    bool CheckSMTPsyntax();
    QString PackSMTPSettings() const;
    QString SendTest(const QString &connectionText, const QString &recipient, const QString &body);

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormShow();
    void UpdateAuthControls();
    void SenderExit();
    void btnOKClick();
    void btnTestClick();
    SmtpFields Fields() const;
    void SetFields(const SmtpFields &fields);
    QIcon eyeOpen_, eyeClosed_;
};
