#pragma once
#include <QDialog>
#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TSQLiteConnection;

// The server's reply to the last error report ("1": accepted); kept until
// the program ends.
QString &ErrorReportReply();
// Working folder + "LastStackInfo.txt".
QString LastStackInfoFile();

// The program settings dialog with only its proxy page; true on OK. Tests
// put another in; an empty one puts the settings dialog back.
using ProxySettingsDialog = std::function<bool(QWidget *parent)>;
void SetProxySettingsDialog(ProxySettingsDialog dialog);

// The report window of a critical error. The caller sets
// HTTPproxySettings_in, edEmail, lblCaption and memError, calls Init, shows
// it modally and reads chkRestartProgram afterwards.
class TErrorForm : public QDialog {
    Q_OBJECT
public:
    explicit TErrorForm(QWidget *parent = nullptr);
    ~TErrorForm() override;

    QString HTTPproxySettings_in;
    // The id of the task the service ran when the error happened (-1: none).
    int CurTask_inBSThread_in = -1;

    QLabel *lblCaption;
    QLabel *Label2;
    QLabel *lblTitle;
    QPlainTextEdit *memError;
    QLabel *lblSituation;
    QPlainTextEdit *memSituation;
    QLabel *lblPlease;
    QLabel *lblTip;
    QLabel *Label1;
    QLineEdit *edEmail;
    QPushButton *btnHTTPproxySettings;
    QPushButton *btnSend;
    QLabel *lblPleaseWait;
    QCheckBox *chkRestartProgram;
    QPushButton *btnCancel;

    void Init();

public slots:
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void btnSendClick();
    void btnHTTPproxySettingsClick();
    // The connection the proxy button opened and left open, and the
    // program's connection before it.
    std::unique_ptr<TSQLiteConnection> reportConnection_;
    TSQLiteConnection *previousConnection_ = nullptr;
    bool closed_ = false;
};
