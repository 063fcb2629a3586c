#pragma once
#include "remote/SFTPSettingsModel.h"
#include "remote/ui/RemoteConnectionForm.h"

class QComboBox;
class QGroupBox;
class QPlainTextEdit;
class QRadioButton;
class QSpinBox;
class TTimeDifferenceFrame;

// Edits one saved SFTP connection (a row of kind 3 of `Connections`): set
// Connection_in, TransferType_in (how the connection will be used) and
// optionally a note, exec(); after OK Connection_out names the stored row.
class TSFTPSettingsForm : public TRemoteConnectionForm {
    Q_OBJECT
public:
    explicit TSFTPSettingsForm(QWidget *parent = nullptr);

    QString Connection_in;
    QString Connection_out;
    TTransferType TransferType_in = trUnknown;

    QLabel *lblAddress;
    QLineEdit *edAddress;
    QLabel *lblPort;
    QLineEdit *edPort;
    QLabel *lblLogin;
    QLineEdit *edLogin;
    QRadioButton *rbSFTPPassword;
    QLineEdit *edPassword;
    QToolButton *btnShowPwd;
    QRadioButton *rbPrivateKey;
    QPlainTextEdit *memPrivateKey;
    QLabel *lblPrivateKeyPassword;
    QLineEdit *edPrivateKeyPassword;
    QLabel *lblFolder;
    QLineEdit *edFolder;
    QLabel *lblTimeout;
    QSpinBox *seTimeout;
    QLabel *lblCodePage;
    QComboBox *cbCodePage;
    QGroupBox *gbTransfer;
    QRadioButton *rbResume;
    QRadioButton *rbReupload;
    QLabel *lblBlockSize;
    QComboBox *cbBlockSize;
    QLabel *lblSocketBufferSize;
    QComboBox *cbSocketBufferSize;
    TTimeDifferenceFrame *TimeDifferenceFrame;

    bool CheckSFTPsyntax();
    QString PackSFTPSettings();
    void btnTestClick();
    void btnOKClick();
    void rbSFTPPasswordClick();
    void rbPrivateKeyClick();

private:
    void FormShow() override;
    void showFields(const TSFTPFields &fields);
    TSFTPFields typedFields() const;
    TSFTPSettingsModel model_;
};
