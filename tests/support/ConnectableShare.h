#pragma once
// One share of the connector table (VARNOK_CONNECTABLE_SHARES) while it
// lives: \\server\share connects to the folder with the login and password.
// At the end it is disconnected and the table emptied.
#include "foundation/shares/NetworkConnect.h"

#include <QString>

class ConnectableShare {
public:
    ConnectableShare(const QString &server, const QString &share, const QString &folder, const QString &login,
                     const QString &password)
        : server_(server), share_(share)
    {
        qputenv("VARNOK_CONNECTABLE_SHARES", QStringLiteral("\\\\%1\\%2=%3|%4|%5")
                                                 .arg(server, share, folder, login, password)
                                                 .toUtf8());
    }
    ~ConnectableShare()
    {
        QString ignored;
        WNetDisconnect(server_, share_, ignored);
        qunsetenv("VARNOK_CONNECTABLE_SHARES");
    }
    ConnectableShare(const ConnectableShare &) = delete;
    ConnectableShare &operator=(const ConnectableShare &) = delete;

private:
    QString server_, share_;
};
