#include "foundation/text/Secrets.h"

#include <QRegularExpression>

QString MaskSecrets(const QString &text)
{
    // A key that names a secret, "=" or ":" and the value up to the next
    // separator of the stored texts (#, ;, |, &, blank, comma, quote, line end);
    // JSON members ("Password": "...") too.
    static const QRegularExpression re(
        QStringLiteral(R"((\b[\w-]*(?:pass(?:word)?|passwd|pwd|secret|token|apikey|api_key|key)[\w-]*"?\s*[=:]\s*"?)([^#;|&\s,"'<>]+))"),
        QRegularExpression::CaseInsensitiveOption);
    QString out = text;
    out.replace(re, QStringLiteral("\\1***"));
    // An Authorization header's whole value (scheme and credentials), in
    // header lines and in JSON members alike.
    static const QRegularExpression authorization(
        QStringLiteral(R"((\bAuthorization"?\s*[=:]\s*"?)[^"\r\n]+)"), QRegularExpression::CaseInsensitiveOption);
    out.replace(authorization, QStringLiteral("\\1***"));
    // The run-as account of an external program, "Account=user,password":
    // the scrambled password after the comma.
    static const QRegularExpression account(QStringLiteral(R"((\bAccount=[^,#\r\n]*,)[^#"'\r\n]+)"),
                                            QRegularExpression::CaseInsensitiveOption);
    out.replace(account, QStringLiteral("\\1***"));
    // user:password@host in addresses
    static const QRegularExpression url(QStringLiteral(R"(((?:ftp|ftps|sftp|http|https|smtp|smtps|dav|davs)://[^/\s:@]+:)[^/\s@]+@)"),
                                        QRegularExpression::CaseInsensitiveOption);
    out.replace(url, QStringLiteral("\\1***@"));
    return out;
}
