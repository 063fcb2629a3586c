#pragma once
#include "remote/ui/RemoteConnectionForm.h"

class QWidget;

// Obtains an OAuth token for Yandex Disk and saves it as a connection of
// kind 4 (the row of the same account is renewed); after OK
// Connection_out names the stored row. The token is pasted by hand from
// the browser, where the service shows it after the user allowed access.
class TYandexDiskSettingsForm : public TRemoteConnectionForm {
    Q_OBJECT
public:
    explicit TYandexDiskSettingsForm(QWidget *parent = nullptr);

    QString Connection_out;

    QPushButton *btnManual;
    QWidget *pnlManual;
    QLabel *lblManualHeading;
    QLabel *lblStep1;
    QPushButton *btnOpenInBrowser;
    QLabel *lblStep2;
    QLineEdit *edToken;
    QPushButton *btnAccessToken;

    void FormCreate();
    void btnManualClick();
    void btnOpenInBrowserClick();
    void btnAccessTokenClick();
    void Process_AccessToken(const QString &token, const QString &description);

private:
    void FormShow() override;
    QString authorizeAddress_;
};
