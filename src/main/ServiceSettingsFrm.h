#pragma once
#include "settings/ServiceSettingsPlan.h"

#include <QDialog>
#include <QIcon>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;

// The service settings dialog: the account the background service runs
// under, its start type, and whether it mails its own errors. The caller
// creates it, calls Init and shows it modally only when Init is true.
// The service's units have no logon password, so the password row stays
// hidden; there is no services console, so its button is hidden too.
class TServiceSettingsForm : public QDialog {
    Q_OBJECT
public:
    explicit TServiceSettingsForm(QWidget *parent = nullptr);

    // Set by the caller: a task runs now (the service is then not restarted
    // after an account change).
    bool TaskExecuting_in = false;

    QLabel *lblServiceName;
    QLabel *lblServiceDescription;
    QLabel *lblServiceDesc;
    QLabel *lblService;
    QLabel *lblAttent;
    QLabel *lblLocalSystemAttention;
    QGroupBox *gbAccount;
    QRadioButton *rbLocalSystem;
    QRadioButton *rbCustomAccount;
    QLineEdit *edUserName;
    QLabel *lblPassword;
    QLineEdit *edPassword;
    QToolButton *btnShowPwd;
    QGroupBox *gbStartType;
    QComboBox *cbStartType;
    QGroupBox *gbServiceNotification;
    QLabel *lblNotificationExplanation;
    QCheckBox *chkSendErrorsFromService;
    QLabel *lblSubject;
    QLineEdit *edSubject;
    QLabel *lblConnectionSMTP;
    QComboBox *cbConnections_SMTP;
    QPushButton *btnConnectionSMTPEdit;
    QLabel *lblToEmail;
    QLineEdit *edToEmail;
    QPushButton *btnTestNotify;
    QPushButton *btnServices;
    QPushButton *btnOK;
    QPushButton *btnCancel;
    QLabel *lblSendingTest;

    // Reads the service's configuration and the e-mail parameter; false when that raised.
    bool Init();
    bool TestEmailNotification_fields();
    // The snapshot Init took.
    const TServiceSnapshot &Snapshot() const { return snapshot_; }

    void btnOKClick();
    void btnTestNotifyClick();
    void btnServicesClick();
    void btnShowPwdClick();
    void rbCustomAccountClick();
    void rbLocalSystemClick();
    void chkSendErrorsFromServiceClick();
    void cbConnections_SMTPChange();
    void btnConnectionSMTPEditClick();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormCreate();
    void edPasswordKeyDown();
    int chosenConnectionId() const;
    bool isNewConnectionItem() const;
    void fillConnections();
    TServiceMailFields mailFields() const;
    TServiceSnapshot snapshot_;
    QIcon eyeOpen_, eyeClosed_;
};
