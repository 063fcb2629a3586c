/*
 * Builds the text that shows a user where a remote path lies, from the kind of storage and its
 * "#"-separated settings. A reference to a saved connection is first replaced by that connection's
 * settings, then the kind picks the prefix and the keys to read. Nothing is connected to or
 * changed.
 */
#include "catalogue/stores/NetPath.h"
#include "catalogue/stores/SavedConnections.h"

#include "foundation/stored/StoredTexts.h"
#include "foundation/text/ErrorContext.h"
#include "foundation/text/KeyValue.h"
#include "foundation/text/Secrets.h"
#include "foundation/text/Translate.h"

namespace {

QString val(const QString &settings, const char *key) { return GetVal(settings, QLatin1String(key), QLatin1Char('#')); }

// With the port, address "host" and port "21" give "host:21"; without it just "host".
QString hostAndPort(const QString &settings, const char *address, const char *port, bool withPort)
{
    return val(settings, address) + (withPort ? QLatin1Char(':') + val(settings, port) : QString());
}

} // namespace

QString GetNetPath(int dataType, const QString &settings, const QString &path, bool withPort)
{
    // This range check lets the switch below use its default branch for ckCloudMail, the one kind
    // left over.
    if (dataType < ckFTP || dataType > ckCloudMail)
        return {};
    try {
        // A copy, so that settings keeps the caller's text for the lookup and for the error
        // context.
        QString access = settings;
        if (IsConnectionReference(access)) {
            QString description;
            LookupConnectionSettings(settings, QString(), description, access);
        }
        switch (dataType) {
        case ckFTP: return QStringLiteral("ftp://") + hostAndPort(access, "FTPAddress", "FTPport", withPort) + path;
        case ckSFTP: return QStringLiteral("sftp://") + hostAndPort(access, "SFTPAddress", "SFTPport", withPort) + path;
        case ckYandex:
            return Tr(QStringLiteral("[642]Яндекс.Диск")) + QStringLiteral(" (") + val(access, "login")
                   + QStringLiteral("):") + path;
        case ckWebDAV:
            return QStringLiteral("WebDAV (") + hostAndPort(access, "Address", "Port", withPort) + QStringLiteral("):")
                   + path;
        default:
            return Tr(QStringLiteral("[501]Облако Mail")) + QStringLiteral(" (") + val(access, "Login")
                   + QStringLiteral("):") + path;
        }
    } catch (...) {
        // The settings can hold passwords, so they are masked before they join the error context.
        // The exception itself goes on to the caller unchanged.
        SetHiddenText(QStringLiteral("GetNetPath: DataType=") + QString::number(dataType) + QStringLiteral(", NetSettings=")
                      + MaskSecrets(settings) + QStringLiteral(", WithPort=") + (withPort ? QLatin1Char('1') : QLatin1Char('0')));
        throw;
    }
}
