/*
 * Builds two sorts of text from the settings of a saved connection: lines to show and keys to
 * compare. The fields are read by name through val. Nearly all builders run inside withContext,
 * which records the settings when something throws. A key does not carry its connection kind, so
 * FTP and SFTP settings with equal fields give equal keys; compare keys within one kind only.
 */
#include "foundation/stored/ConnectionTexts.h"
#include "foundation/stored/StoredTexts.h"
#include "foundation/text/ErrorContext.h"
#include "foundation/text/KeyValue.h"
#include "foundation/text/Translate.h"

namespace {

// Fields in a settings text are separated by '#', which GetVal is told here.
QString val(const QString &settings, const char *key) { return GetVal(settings, QLatin1String(key), QLatin1Char('#')); }

// Runs a builder; on an exception the context names the routine and its settings.
template <typename F> QString withContext(const char *context, const QString &settings, F &&build)
{
    try {
        return build();
    } catch (...) {
        // The context is stored before the exception goes on, so it is there when a handler
        // further up builds its report. The bare throw keeps the exception's own type.
        SetHiddenText(QLatin1String(context) + settings);
        throw;
    }
}

QString hostLine(const QString &settings, const char *prefix, const char *address, const char *port,
                 const char *login, bool withPrefix, bool withPort)
{
    // With both flags the result is like "FTP: host:21, User: bob"; with neither it is "host,
    // User: bob".
    return (withPrefix ? QLatin1String(prefix) : QLatin1String()) + val(settings, address)
           + (withPort ? QLatin1Char(':') + val(settings, port) : QString()) + QStringLiteral(", User: ")
           + val(settings, login);
}

} // namespace

QString GetFTPSettings_st(const QString &settings, bool withPrefix, bool withPort)
{
    return withContext("GetFTPSettings_st: FTPSettings=", settings, [&] {
        return hostLine(settings, "FTP: ", "FTPAddress", "FTPPort", "FTPlogin", withPrefix, withPort);
    });
}

QString GetSFTPSettings_st(const QString &settings, bool withPrefix, bool withPort)
{
    return withContext("GetSFTPSettings_st: SFTPSettings=", settings, [&] {
        return hostLine(settings, "SSH: ", "SFTPAddress", "SFTPPort", "SFTPlogin", withPrefix, withPort);
    });
}

QString GetYandexSettings_st(const QString &settings, bool withTitle)
{
    const QString login = val(settings, "login");
    return withTitle ? Tr(QStringLiteral("[642]Яндекс.Диск")) + QStringLiteral(" (") + login + QLatin1Char(')')
                     : QStringLiteral("Login: ") + login;
}

QString GetWebDAVSettings_st(int kind, const QString &settings, bool withTitle, bool withPort)
{
    return withContext("GetWebDAVSettings_st: WebDAVSettings=", settings, [&]() -> QString {
        // The comparison is exact: any other value, also "basic" or an empty one, is shown as a
        // token login.
        const bool basic = val(settings, "AuthType") == QLatin1String("Basic");
        const QString address =
            val(settings, "Address") + (withPort ? QLatin1Char(':') + val(settings, "Port") : QString());
        // Without a title the kind plays no part, and the address is followed by the login or the
        // word Token. The token itself is not shown.
        if (!withTitle)
            return address + (basic ? QStringLiteral(", Login: ") + val(settings, "Login") : QStringLiteral(", Token"));
        if (kind == ckWebDAV)
            return QStringLiteral("WebDAV (") + address + QLatin1Char(')');
        // This kind is shown by its account instead of its address.
        if (kind == ckCloudMail)
            return Tr(QStringLiteral("[501]Облако Mail")) + QStringLiteral(" (")
                   + (basic ? val(settings, "Login") : QStringLiteral("Token")) + QLatin1Char(')');
        // With a title, a kind other than these two gives an empty text.
        return {};
    });
}

QString GetSMTPSettings_st(const QString &settings)
{
    return withContext("GetSMTPSettings_st: SMTPSettings=", settings, [&] {
        return val(settings, "FromEmail") + QStringLiteral(" (") + val(settings, "SMTPHost") + QLatin1Char(')');
    });
}

QString GetFTPSettings_unique(const QString &settings)
{
    // The key is like "host#21#bob". The password is left out, so a connection with a changed
    // password still counts as the same. The port is compared as text, so an empty port and "21"
    // differ.
    return withContext("GetFTPSettings_unique: FTPSettings=", settings, [&] {
        return val(settings, "FTPAddress") + QLatin1Char('#') + val(settings, "FTPPort") + QLatin1Char('#')
               + val(settings, "FTPlogin");
    });
}

QString GetSFTPSettings_unique(const QString &settings)
{
    return withContext("GetSFTPSettings_unique: SFTPSettings=", settings, [&] {
        return val(settings, "SFTPAddress") + QLatin1Char('#') + val(settings, "SFTPPort") + QLatin1Char('#')
               + val(settings, "SFTPlogin");
    });
}

QString GetWebDAVSettings_unique(const QString &settings)
{
    // Login and token both have a fixed place, even when empty: a token connection without a login
    // gives "host##abc".
    return withContext("GetWebDAVSettings_unique: WebDAVSettings=", settings, [&] {
        return val(settings, "Address") + QLatin1Char('#') + val(settings, "Login") + QLatin1Char('#')
               + val(settings, "Token");
    });
}

QString GetYandexSettings_unique(const QString &settings)
{
    return withContext("GetYandexSettings_unique: YandexSettings=", settings, [&] { return val(settings, "login"); });
}

QString GetSMTPSettings_unique(const QString &settings)
{
    // The sender's address alone is the key, so two entries with one sender and different hosts
    // count as the same.
    return withContext("GetSMTPSettings_unique: SMTPSettings=", settings, [&] { return val(settings, "FromEmail"); });
}
