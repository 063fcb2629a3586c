#pragma once
// A remote client made while the program's proxy setting names the test
// proxy (http_proxy.py) with a login; the setting is gone again afterwards.
#include "catalogue/stores/Params.h"
#include "foundation/text/Scramble.h"
#include "support/TestServer.h"

#include <gtest/gtest.h>

template <class Client>
Client ClientBehindProxy(const TestServer &proxy, const QString &user, const QString &password)
{
    QString error;
    SetParam(QStringLiteral("HTTPproxySettings"), EncryptLightQK(HttpProxySettingsFor(proxy, user, password)), error);
    EXPECT_EQ(error, QString());
    struct ClearedAfter {
        ~ClearedAfter() { ClearParams(); }
    } cleared;
    return Client();
}
