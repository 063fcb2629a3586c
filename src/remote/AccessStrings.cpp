/*
 * Turns the settings of remote connections into "#"-joined strings of key=value pairs and back.
 * For each kind one function collects the pairs and the range refusals in a TPairs; Check returns
 * the refusal as text and Pack throws it, so both judge by the same rules. The Parse functions
 * read through TReader, which puts the struct's defaults in place of missing values and does not
 * check ranges. The key names are the stored form: a name changed on one side only makes the other
 * side lose that value.
 */
#include "remote/AccessStrings.h"

#include "foundation/text/DateTime.h"
#include "foundation/text/KeyValue.h"
#include "foundation/text/QKError.h"
#include "foundation/text/Scramble.h"

#include <QList>
#include <QRegularExpression>
#include <algorithm>
#include <iterator>

namespace {

// One pair of a string. A caption marks a value as entered by the user,
// which must not break the string; scrambled and generated values have none.
struct TPair {
    const char *key;
    QString value;
    const char *caption = nullptr;
};

struct TPairs {
    QList<TPair> pairs;
    QString error; // the first value out of its range

    void add(const char *key, const QString &value, const char *caption = nullptr) { pairs.append({key, value, caption}); }
    // Only the first refusal is kept, so the order of calls in the ...Pairs functions decides
    // which message appears when several values are wrong.
    void refuseUnless(bool ok, const QString &why)
    {
        if (!ok && error.isEmpty())
            error = why;
    }
    QString check() const
    {
        // A range refusal goes before a forbidden character, whatever the order of the fields:
        // with a time-out of 0 and a "#" in the address the time-out message is given.
        if (!error.isEmpty())
            return error;
        for (const TPair &p : pairs)
            if (p.caption && (p.value.contains(QLatin1Char('#')) || p.value.contains(QLatin1Char('\r'))
                              || p.value.contains(QLatin1Char('\n'))))
                return QStringLiteral("%1 must not contain \"#\" or a line break.").arg(QLatin1String(p.caption));
        return {};
    }
    QString pack() const
    {
        const QString why = check();
        if (!why.isEmpty())
            throw QKError(why);
        QStringList items;
        // An empty value is still written, as "key=", which keeps the set and order of keys the
        // same for each string of a kind.
        for (const TPair &p : pairs)
            items << QLatin1String(p.key) + QLatin1Char('=') + p.value;
        return items.join(QLatin1Char('#'));
    }
};

QString flag(bool b) { return b ? QStringLiteral("1") : QStringLiteral("0"); }

// A host as typed: trimmed, without the scheme prefixes given and one trailing "/".
QString hostName(const QString &typed, std::initializer_list<const char *> schemes)
{
    QString host = typed.trimmed();
    for (const char *scheme : schemes)
        if (host.startsWith(QLatin1String(scheme), Qt::CaseInsensitive)) {
            host.remove(0, int(qstrlen(scheme)));
            break;
        }
    if (host.endsWith(QLatin1Char('/')))
        host.chop(1);
    return host;
}

void addTimeout(TPairs &p, int timeout)
{
    // The pair is added even when the value is refused. That does no harm, as pack() throws before
    // it joins anything.
    p.refuseUnless(timeout >= 1 && timeout <= 500, QStringLiteral("The time-out must be 1 to 500 seconds."));
    p.add("Timeout", QString::number(timeout));
}

void addCodePage(TPairs &p, const QString &codePage)
{
    p.refuseUnless(codePage == QLatin1String("UTF8") || codePage == QLatin1String("ANSI"),
                   QStringLiteral("The code page must be UTF8 or ANSI."));
    p.add("CodePage", codePage);
}

void addTimeDifference(TPairs &p, const TTimeDifference &d)
{
    // PackTimeDifference throws outside its ranges. Here that becomes a refusal like the others,
    // so that a Check function returns a text and does not throw.
    try {
        p.add("TimeDifference", PackTimeDifference(d));
    } catch (const QKError &e) {
        p.refuseUnless(false, e.message());
    }
}

// Reading: a missing or empty value gives the fallback.
class TReader {
public:
    explicit TReader(const QString &text) : text_(text) {}
    QString text(const char *key, const QString &fallback = QString()) const
    {
        // An empty value and a missing key look the same here, so an empty text cannot be stored
        // as a choice that differs from the default.
        const QString v = GetVal(text_, QLatin1String(key));
        return v.isEmpty() ? fallback : v;
    }
    QString secret(const char *key) const { return DecryptLightQK(text(key)); }
    int number(const char *key, int fallback) const
    {
        bool ok = false;
        // Empty text and text such as "abc" both fail to convert and give the fallback. A number
        // out of range, such as a time-out of 900, is returned as it stands and is refused only
        // when it is packed again.
        const int n = text(key).toInt(&ok);
        return ok ? n : fallback;
    }
    bool flag(const char *key, bool fallback) const
    {
        const QString v = text(key);
        // Any stored text other than "1" is false, even where the fallback is true; only an empty
        // or missing value takes the fallback.
        return v.isEmpty() ? fallback : v == QLatin1String("1");
    }
    TTimeDifference timeDifference() const { return ReadTimeDifference(text("TimeDifference")); }

private:
    QString text_;
};

// N is deduced from the array, so the size lists in the header can grow without a change here.
template <size_t N>
bool oneOf(const int (&list)[N], int value)
{
    return std::find(std::begin(list), std::end(list), value) != std::end(list);
}

TPairs ftpPairs(const TFTPAccess &a)
{
    TPairs p;
    p.add("FTPAddress", hostName(a.Address, {"ftp://"}), "The server address");
    p.add("FTPport", a.Port.trimmed(), "The port");
    p.add("FTPlogin", a.Login.trimmed(), "The user name");
    p.add("FTPpassword", EncryptLightQK(a.Password));
    addTimeout(p, a.Timeout);
    p.add("IsPassiveMode", flag(a.IsPassiveMode));
    p.add("ProxyHost", a.ProxyHost.trimmed(), "The proxy address");
    // The type is checked even when ProxyHost is empty, so a caller without a proxy must still
    // leave one of the two names in it.
    p.refuseUnless(a.ProxyType == QLatin1String("SOCKS4") || a.ProxyType == QLatin1String("SOCKS5"),
                   QStringLiteral("The proxy type must be SOCKS4 or SOCKS5."));
    p.add("ProxyType", a.ProxyType);
    p.add("ProxyPort", a.ProxyPort.trimmed(), "The proxy port");
    p.add("ProxyUsername", a.ProxyUsername, "The proxy user name");
    p.add("ProxyPassword", EncryptLightQK(a.ProxyPassword));
    p.add("ProxyResolver", flag(a.ProxyResolver));
    addCodePage(p, a.CodePage);
    // No limit passes, while a limit of 0 or less is refused. No limit is written as an empty
    // value, which ParseFTPAccess turns back into an unset BandWidth.
    p.refuseUnless(!a.BandWidth || *a.BandWidth > 0, QStringLiteral("The bandwidth limit must be above 0 KB/s."));
    p.add("BandWidth", a.BandWidth ? QString::number(*a.BandWidth) : QString());
    p.add("IsResume", flag(a.IsResume));
    addTimeDifference(p, a.TimeDifference);
    return p;
}

TPairs sftpPairs(const TSFTPAccess &a)
{
    TPairs p;
    p.add("SFTPAddress", hostName(a.Address, {"ssh://", "sftp://"}), "The server address");
    p.add("SFTPport", a.Port.trimmed(), "The port");
    p.add("SFTPlogin", a.Login.trimmed(), "The user name");
    p.add("SFTPpassword", EncryptLightQK(a.Password));
    // AuthType is a plain int, so a value outside the enum can get here and has to be refused.
    p.refuseUnless(a.AuthType == saPassword || a.AuthType == saPrivateKey,
                   QStringLiteral("The authentication type must be 1 (password) or 2 (private key)."));
    p.add("AuthType", QString::number(a.AuthType));
    // Password and key are both written whichever AuthType is chosen, unlike in webDAVPairs;
    // switching the type back and forth loses neither.
    p.add("PrivateKey", EncryptLightQK(a.PrivateKey));
    p.add("PrivateKeyPassword", EncryptLightQK(a.PrivateKeyPassword));
    // The default folder is put in before scrambling, so the stored value stands for "/" and not
    // for an empty text.
    p.add("SFTPFolder", EncryptLightQK(a.Folder.isEmpty() ? QStringLiteral("/") : a.Folder));
    addTimeout(p, a.Timeout);
    addCodePage(p, a.CodePage);
    p.add("IsResume", flag(a.IsResume));
    // Zero skips the list check and is written as an empty value. ParseSFTPAccess reads that back
    // as the struct's default, 128, and not as 0. A size outside the list, such as 50, is refused.
    p.refuseUnless(a.BlockSize == 0 || oneOf(kSFTPBlockSizes, a.BlockSize),
                   QStringLiteral("The block size %1 KB is not offered.").arg(a.BlockSize));
    p.add("BlockSize", a.BlockSize == 0 ? QString() : QString::number(a.BlockSize));
    // The same rule as for the block size, with its own list: 96 is a valid block but no valid
    // socket buffer. Unset reads back as 64.
    p.refuseUnless(a.SocketBufferSize == 0 || oneOf(kSFTPSocketBufferSizes, a.SocketBufferSize),
                   QStringLiteral("The socket buffer size %1 KB is not offered.").arg(a.SocketBufferSize));
    p.add("SocketBufferSize", a.SocketBufferSize == 0 ? QString() : QString::number(a.SocketBufferSize));
    addTimeDifference(p, a.TimeDifference);
    return p;
}

TPairs yandexPairs(const TYandexAccess &a)
{
    TPairs p;
    p.add("login", a.login, "The login");
    p.add("access_token", a.access_token, "The token");
    p.add("getdate", QString::number(a.getdate));
    // The same day once more as text, derived from getdate: 45292 gives 01.01.2024.
    // ParseYandexAccess reads only the number, so the two cannot disagree after reading.
    p.add("getdate_st", ToQDateTime(a.getdate).date().toString(QStringLiteral("dd.MM.yyyy")));
    return p;
}

TPairs webDAVPairs(const TWebDAVAccess &a)
{
    // Any type other than Basic takes the OAuth branch below, but an unknown one is refused, so no
    // string is packed from it.
    const bool basic = a.AuthType == QLatin1String("Basic");
    TPairs p;
    p.refuseUnless(basic || a.AuthType == QLatin1String("OAuth"),
                   QStringLiteral("The authentication type must be Basic or OAuth."));
    p.add("Address", hostName(a.Address, {}), "The server address");
    p.add("Port", a.Port.trimmed(), "The port");
    p.add("AuthType", a.AuthType);
    // Credentials of the other type are blanked before the check. They are lost from the stored
    // string, and a "#" in a login that OAuth does not use causes no refusal.
    p.add("Login", basic ? a.Login.trimmed() : QString(), "The user name");
    p.add("Password", basic ? EncryptLightQK(a.Password) : QString());
    p.add("Token", basic ? QString() : a.Token, "The token");
    addTimeout(p, a.Timeout);
    addTimeDifference(p, a.TimeDifference);
    return p;
}

} // namespace

QString PackTimeDifference(const TTimeDifference &d)
{
    // The ranges are checked before the zero test and with the sign apart: a server that is behind
    // has ServerBehind set and never negative hours.
    if (d.Hours < 0 || d.Hours > 23 || d.Minutes < 0 || d.Minutes > 59)
        throw QKError(QStringLiteral("A time difference is 0 to 23 hours and 0 to 59 minutes."));
    if (d.IsZero())
        return {};
    // Both numbers are padded to two digits: 3 hours and 5 minutes behind give "-03:05".
    return (d.ServerBehind ? QStringLiteral("-") : QString()) + QStringLiteral("%1:%2")
                                                                   .arg(d.Hours, 2, 10, QLatin1Char('0'))
                                                                   .arg(d.Minutes, 2, 10, QLatin1Char('0'));
}

TTimeDifference ReadTimeDifference(const QString &text)
{
    TTimeDifference d;
    if (text.isEmpty())
        return d;
    // Reading is a little wider than writing: the hour may have one digit, the minutes need two.
    // "3:05" is read, "3:5" is not.
    static const QRegularExpression form(QStringLiteral("^(-?)(\\d{1,2}):(\\d{2})$"));
    const QRegularExpressionMatch m = form.match(text);
    // The form alone would let "24:00" or "10:75" through, so the ranges are tested on the
    // captured numbers.
    if (!m.hasMatch() || m.captured(2).toInt() > 23 || m.captured(3).toInt() > 59)
        throw QKError(QStringLiteral("The time difference \"%1\" cannot be read.").arg(text));
    d.ServerBehind = !m.captured(1).isEmpty();
    d.Hours = m.captured(2).toInt();
    d.Minutes = m.captured(3).toInt();
    // "-00:00" fits the form; the sign is dropped so that zero has one representation, the same as
    // for the empty text.
    if (d.IsZero())
        d.ServerBehind = false;
    return d;
}

QString CheckFTPAccess(const TFTPAccess &access) { return ftpPairs(access).check(); }
QString PackFTPAccess(const TFTPAccess &access) { return ftpPairs(access).pack(); }

TFTPAccess ParseFTPAccess(const QString &text)
{
    const TReader r(text);
    TFTPAccess a;
    a.Address = r.text("FTPAddress");
    a.Port = r.text("FTPport", a.Port);
    a.Login = r.text("FTPlogin");
    a.Password = r.secret("FTPpassword");
    a.Timeout = r.number("Timeout", a.Timeout);
    a.IsPassiveMode = r.flag("IsPassiveMode", a.IsPassiveMode);
    a.ProxyHost = r.text("ProxyHost");
    a.ProxyType = r.text("ProxyType", a.ProxyType);
    a.ProxyPort = r.text("ProxyPort", a.ProxyPort);
    a.ProxyUsername = r.text("ProxyUsername");
    a.ProxyPassword = r.secret("ProxyPassword");
    a.ProxyResolver = r.flag("ProxyResolver", a.ProxyResolver);
    a.CodePage = r.text("CodePage", a.CodePage);
    // A missing, unreadable, zero or negative value leaves BandWidth unset, which means no limit.
    const int bandwidth = r.number("BandWidth", 0);
    if (bandwidth > 0)
        a.BandWidth = bandwidth;
    a.IsResume = r.flag("IsResume", a.IsResume);
    // Unlike the other values, an unreadable time difference gets no default: ReadTimeDifference
    // throws and the whole parse fails with it. The SFTP and WebDAV readers do the same.
    a.TimeDifference = r.timeDifference();
    return a;
}

QString CheckSFTPAccess(const TSFTPAccess &access) { return sftpPairs(access).check(); }
QString PackSFTPAccess(const TSFTPAccess &access) { return sftpPairs(access).pack(); }

TSFTPAccess ParseSFTPAccess(const QString &text)
{
    const TReader r(text);
    TSFTPAccess a;
    a.Address = r.text("SFTPAddress");
    a.Port = r.text("SFTPport", a.Port);
    a.Login = r.text("SFTPlogin");
    a.Password = r.secret("SFTPpassword");
    // Only "1" is a password; any other value, none included, is a private key.
    a.AuthType = r.text("AuthType") == QLatin1String("1") ? saPassword : saPrivateKey;
    a.PrivateKey = r.secret("PrivateKey");
    a.PrivateKeyPassword = r.secret("PrivateKeyPassword");
    a.Folder = r.secret("SFTPFolder");
    // secret() takes no fallback, so the default folder has to be put back here after
    // unscrambling.
    if (a.Folder.isEmpty())
        a.Folder = QStringLiteral("/");
    a.Timeout = r.number("Timeout", a.Timeout);
    a.CodePage = r.text("CodePage", a.CodePage);
    a.IsResume = r.flag("IsResume", a.IsResume);
    a.BlockSize = r.number("BlockSize", a.BlockSize);
    a.SocketBufferSize = r.number("SocketBufferSize", a.SocketBufferSize);
    a.TimeDifference = r.timeDifference();
    return a;
}

QString CheckYandexAccess(const TYandexAccess &access) { return yandexPairs(access).check(); }
QString PackYandexAccess(const TYandexAccess &access) { return yandexPairs(access).pack(); }

TYandexAccess ParseYandexAccess(const QString &text)
{
    const TReader r(text);
    // The values follow the order of the struct's fields: login, access_token, getdate. A missing
    // day becomes 0.
    return {r.text("login"), r.text("access_token"), r.number("getdate", 0)};
}

QString CheckWebDAVAccess(const TWebDAVAccess &access) { return webDAVPairs(access).check(); }
QString PackWebDAVAccess(const TWebDAVAccess &access) { return webDAVPairs(access).pack(); }

TWebDAVAccess ParseWebDAVAccess(const QString &text)
{
    const TReader r(text);
    TWebDAVAccess a;
    a.Address = r.text("Address");
    a.Port = r.text("Port", a.Port);
    a.AuthType = r.text("AuthType", a.AuthType);
    // Login, Password and Token are all read whatever the type; the writer has already blanked
    // those that do not belong to it.
    a.Login = r.text("Login");
    a.Password = r.secret("Password");
    a.Token = r.text("Token");
    a.Timeout = r.number("Timeout", a.Timeout);
    a.TimeDifference = r.timeDifference();
    return a;
}
