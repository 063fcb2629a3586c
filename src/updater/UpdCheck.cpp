/*
 * Builds the update request's fields, turns the JSON reply into a TCheckReply and formats its
 * change list for display. Reading stops at the first missing or refusing value, and the fields
 * not reached keep their defaults, so Outcome stays Silent until a version has been read.
 */
#include "updater/UpdCheck.h"
#include "foundation/text/QKError.h"

#include <QJsonDocument>
#include <QJsonObject>

QStringList UpdateInfoFields(const QString &appVer, const QString &langCode, const QString &edition)
{
    return {QStringLiteral("AppVer=") + appVer, QStringLiteral("Lang=") + langCode,
            QStringLiteral("Edition=") + edition.toLower()};
}

TCheckReply ReadUpdateInfoReply(const QString &reply, const QString &appVer)
{
    const QJsonDocument doc = QJsonDocument::fromJson(reply.toUtf8());
    if (!doc.isObject())
        throw EAssertionFailed(QStringLiteral("GetUpdateInfo: the reply is not a JSON object"));
    const QJsonObject o = doc.object();
    TCheckReply r;
    const QJsonValue code = o.value(QLatin1String("ResultCode"));
    // Only a JSON number counts; a code sent as a string is treated as absent.
    if (!code.isDouble())
        return r;
    r.HasResultCode = true;
    r.ResultCode = code.toInt();
    if (r.ResultCode == -1 || r.ResultCode == -3)
        return r;
    r.LastVer = o.value(QLatin1String("LastVer")).toString();
    if (r.LastVer.isEmpty())
        return r;
    // The versions are compared as text, not by order, so an older "LastVer" also gives
    // NewVersion.
    r.Outcome = r.LastVer == appVer ? TCheckOutcome::UpToDate : TCheckOutcome::NewVersion;
    const QJsonValue changes = o.value(QLatin1String("Changes"));
    r.HasChanges = changes.isString();
    r.Changes = changes.toString();
    return r;
}

QList<TMemoLine> ChangeListLines(const QString &changes)
{
    QStringList lines = changes.split(QLatin1Char('\n'));
    for (QString &l : lines)
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
    QList<TMemoLine> out;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString line = lines.at(i);
        if (line.contains(QLatin1String("href=")) && line.contains(QLatin1String("https://")))
            continue;
        if (!line.contains(QLatin1String("> "))) {
            out.append({line});
            continue;
        }
        // the heading loses "...] " (without "]": its first character only)
        line.remove(0, line.indexOf(QLatin1Char(']')) + 2);
        // The joined line is consumed by ++i and is not tested for links or headings. "[01] > New"
        // followed by "Faster" becomes "> New   Faster".
        if (i + 1 < lines.size())
            line += QStringLiteral("   ") + lines.at(++i);
        out.append({line, TMemoColour::Black, true});
        out.append({QString()});
    }
    return out;
}
