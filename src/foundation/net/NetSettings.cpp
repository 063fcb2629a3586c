/*
 * Reads the network settings and gives each a default where the installation names none. The page
 * addresses build on each other: a help topic resolves to a page path, the path gets its language
 * part, and SiteAddress goes in front. The publisher key is the one value that may lead on to a
 * file.
 */
#include "foundation/net/NetSettings.h"
#include "foundation/diagnostics/InstallSettings.h"
#include "foundation/text/MessageFormat.h"
#include "foundation/text/Translate.h"

#include <QFile>

QString ExtraCAFile() { return InstallSetting(QStringLiteral("ExtraCAFile"), QString()).trimmed(); }

QString UpdateServer()
{
    return InstallSetting(QStringLiteral("UpdateServer"), QStringLiteral("https://update.varnok.example"));
}

QString YandexDiskEndpoint()
{
    const QString endpoint = InstallSetting(QStringLiteral("YandexDiskEndpoint"), QStringLiteral("cloud-api.yandex.net")).trimmed();
    // A colon anywhere counts as a port: "disk.local:8443" stays as it is, "cloud-api.yandex.net"
    // becomes "cloud-api.yandex.net:443".
    return endpoint.contains(QLatin1Char(':')) ? endpoint : endpoint + QStringLiteral(":443");
}

QString SiteAddress() { return InstallSetting(QStringLiteral("SiteAddress"), QStringLiteral("https://varnok.example")); }

QString VersionHistoryAddress(const QString &edition)
{
    return SiteAddress() + Format(Tr(QStringLiteral("[798]/ru/backup-history-%s.html")), edition);
}

QString HelpAddress() { return HelpPageAddress(QStringLiteral("[83]/ru/backup-help-smt.html")); }

QString HelpPageAddress(const QString &pathMessage)
{
    QString path = Tr(pathMessage);
    // The built-in paths are the Russian pages ("/ru/..."); their language
    // part is a setting. A translated path names its own language.
    const QString builtIn = QStringLiteral("/ru/");
    // The slash that ends "/ru/" is kept by taking one character less: with the setting "en",
    // "/ru/backup-help-smt.html" becomes "/" + "en" + "/backup-help-smt.html".
    if (path.startsWith(builtIn))
        path = QLatin1Char('/') + InstallSetting(QStringLiteral("SitePagesLanguage"), QStringLiteral("ru"))
               + path.mid(builtIn.size() - 1);
    return SiteAddress() + path;
}

QString HelpTopicAddress(int topic)
{
    const QString message = QStringLiteral("[%1]").arg(topic);
    return Tr(message).startsWith(QLatin1Char('/')) ? HelpPageAddress(message) : HelpAddress();
}

QString SupportAddress()
{
    return InstallSetting(QStringLiteral("SupportAddress"), QStringLiteral("support@varnok.example")).trimmed();
}

QString PublisherPublicKey()
{
    // An INI value holds one line: a PEM text is written with "\n" escapes
    // or as the path of its file.
    QString value = InstallSetting(QStringLiteral("PublisherPublicKey"), QString()).trimmed();
    // The escapes must become real line breaks here, because the PEM reader expects its lines
    // apart.
    value.replace(QLatin1String("\\n"), QLatin1String("\n"));
    if (!value.isEmpty() && !value.startsWith(QLatin1String("-----"))) {
        QFile file(value);
        // An unreadable file yields an empty key, with which VerifyEd25519Signature refuses every
        // signature.
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll());
    }
    return value;
}
