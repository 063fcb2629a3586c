/*
 * Declares a dialog whose inputs are plain public fields read when it is shown, and whose result
 * is a field filled on OK. Controls hold what the user types, and model_ holds the last fields
 * loaded or read from them.
 */
#pragma once
#include "remote/WebDAVSettingsModel.h"
#include "remote/ui/RemoteConnectionForm.h"

class QComboBox;
class QSpinBox;
class TTimeDifferenceFrame;

// Edits one saved WebDAV connection (kind 5) or Cloud Mail connection
// (kind 6, IsCloudMail_in): set Connection_in and optionally a note,
// exec(); after OK Connection_out names the stored row.
class TWebDAVSettingsForm : public TRemoteConnectionForm {
    Q_OBJECT
public:
    explicit TWebDAVSettingsForm(QWidget *parent = nullptr);

    QString Connection_in;
    QString Connection_out;
    // Must be set before exec(), since FormShow passes it to the model and picks captions, enabled
    // fields and the first focus by it.
    bool IsCloudMail_in = false;

    QLabel *lblAddress;
    QLineEdit *edAddress;
    QLabel *lblPort;
    QLineEdit *edPort;
    QLabel *lblAuthType;
    QComboBox *cbAuthType;
    QLabel *lblLogin;
    QLineEdit *edLogin;
    QLabel *lblPassword;
    QLineEdit *edPassword;
    QToolButton *btnShowPwd;
    QLabel *lblToken;
    QLineEdit *edToken;
    QLabel *lblTimeout;
    QSpinBox *seTimeout;
    TTimeDifferenceFrame *TimeDifferenceFrame;
    QFrame *pnlCloudMail;
    QLabel *lblRestriction;
    QLabel *lblMoreInfo;
    QLabel *lblRestrictionURL;

    void cbAuthTypeChange();
    bool CheckWebDAVSyntax();
    QString PackWebDAVSettings();
    void btnTestClick();
    void btnDifferenceAutoClick();
    void btnOKClick();
    void lblRestrictionURLClick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormShow() override;
    // Builds a fresh value from the controls and leaves model_ alone; callers assign it to
    // model_.Fields before checking, packing or saving.
    TWebDAVFields typedFields() const;
    TWebDAVSettingsModel model_;
};
