/*
 * Declares the dialog for the FTP kind of saved connection, which a caller fills, runs modally and
 * then reads back as a reference string. Inside it, field values move as one TFTPFields value,
 * taken by showFields and returned by typedFields.
 */
#pragma once
#include "remote/FTPSettingsModel.h"
#include "remote/ui/RemoteConnectionForm.h"

// Forward declarations are enough because the class holds only pointers to these; code that uses
// the widgets includes their headers itself.
class QCheckBox;
class QComboBox;
class QGroupBox;
class QRadioButton;
class QSpinBox;
class TTimeDifferenceFrame;

// Edits one saved FTP connection (a row of kind 2 of `Connections`): set
// Connection_in ("@" + id + ";", empty for a new one) and optionally a note
// in lblNote, exec(); after OK Connection_out names the stored row.
class TFTPSettingsForm : public TRemoteConnectionForm {
    Q_OBJECT
public:
    explicit TFTPSettingsForm(QWidget *parent = nullptr);

    // The network browser leaves this empty when the combo entry with id 0 is picked and passes,
    // for example, "@7;" for id 7.
    QString Connection_in;
    QString Connection_out;

    QLabel *lblAddress;
    QLineEdit *edAddress;
    QLabel *lblPort;
    QLineEdit *edPort;
    QLabel *lblLogin;
    QLineEdit *edLogin;
    QLabel *lblPassword;
    QLineEdit *edPassword;
    QToolButton *btnShowPwd;
    QLabel *lblTimeout;
    QSpinBox *seTimeout;
    QCheckBox *chkPassiveMode;
    QCheckBox *chkUseProxy;
    QLabel *lblProxyHost;
    QLineEdit *edProxyHost;
    QLabel *lblProxyType;
    QComboBox *cbProxyType;
    QLabel *lblProxyPort;
    QLineEdit *edProxyPort;
    QLabel *lblProxyUsername;
    QLineEdit *edProxyUsername;
    QLabel *lblProxyPassword;
    QLineEdit *edProxyPassword;
    QToolButton *btnShowProxyPwd;
    QCheckBox *chkProxyResolver;
    QLabel *lblCodePage;
    QComboBox *cbCodePage;
    QCheckBox *chkBandWidth;
    QComboBox *cbBandWidth;
    QLabel *lblBandWidthUnit;
    QGroupBox *gbResume;
    QRadioButton *rbResume;
    QRadioButton *rbReupload;
    TTimeDifferenceFrame *TimeDifferenceFrame;

    bool CheckFTPsyntax();
    QString PackFTPSettings();
    void btnTestClick();
    void btnDifferenceAutoClick();
    void btnOKClick();
    void chkUseProxyClick();
    void chkBandWidthClick();

private:
    void FormShow() override;
    void showFields(const TFTPFields &fields);
    TFTPFields typedFields() const;
    // Held by value, so it lives exactly as long as the dialog and its header has to be included
    // above.
    TFTPSettingsModel model_;
};
