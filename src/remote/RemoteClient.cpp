/*
 * Supplies what the remote clients share: it resolves and masks access strings, shapes server text
 * into single-line errors, writes the listing dump, takes "/"-separated paths apart and deletes
 * folder trees. Masking and quoting stand between raw access strings or server replies and the
 * texts that reach the log and the error report. The tree deletion reaches the server through the
 * callbacks in RemoteTreeOps, so the walk itself depends on no protocol. Those callbacks report
 * failure as text, and an empty text means success.
 */
#include "remote/RemoteClient.h"

#include "catalogue/stores/SavedConnections.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/diagnostics/TraceLog.h"
#include "foundation/stored/StoredTexts.h"
#include "foundation/text/ErrorContext.h"
#include "foundation/text/MessageFormat.h"
#include "foundation/text/QKError.h"
#include "foundation/text/Translate.h"
#include "platform/DriveTable.h"

#include <QFile>
#include <QRegularExpression>

QString ResolveAccessString(const QString &settings)
{
    if (!settings.startsWith(QLatin1Char('@')))
        return settings;
    QString description, access;
    LookupConnectionSettings(settings, QString(), description, access);
    return access;
}

QString MaskAccessSecrets(const QString &access)
{
    static const QStringList secretKeys = {
        QStringLiteral("FTPpassword"), QStringLiteral("ProxyPassword"), QStringLiteral("SFTPpassword"),
        QStringLiteral("PrivateKey"),  QStringLiteral("PrivateKeyPassword"), QStringLiteral("Password"),
        QStringLiteral("Token"),       QStringLiteral("access_token")};
    // Each "#"-separated pair is judged alone and split at its first "=", so a value that itself
    // contains "=" is masked whole: "Login=a#password=x=y#Port=21" becomes
    // "Login=a#password=***#Port=21". An empty secret stays empty, which shows in a report that
    // none was set.
    QStringList pairs = access.split(QLatin1Char('#'));
    for (QString &pair : pairs) {
        const qsizetype eq = pair.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString key = pair.left(eq).trimmed();
        if (secretKeys.contains(key, Qt::CaseInsensitive) && eq + 1 < pair.size())
            pair = pair.left(eq + 1) + QStringLiteral("***");
    }
    return pairs.join(QLatin1Char('#'));
}

void RaiseApplyError(const QString &clientName, const QString &settingsName, const QString &access,
                     const QString &message)
{
    // PrependHiddenText adds the blank that separates this line from the context already there.
    const QString line = clientName + QStringLiteral(", ") + settingsName + QLatin1Char('=') + MaskAccessSecrets(access);
    PrependHiddenText(CriticalError.HiddenText.isEmpty() ? line + QLatin1Char(' ') : line);
    throw QKError(message);
}

QString OneLineError(const QString &message, const QString &replacement)
{
    QString text = message;
    // The CR LF pair has to go first. Replacing single characters first would turn "a\r\nb" into
    // "a. . b" instead of "a. b".
    text.replace(QStringLiteral("\r\n"), replacement);
    text.replace(QLatin1Char('\r'), replacement);
    text.replace(QLatin1Char('\n'), replacement);
    return text;
}

QString ResponseCodeText(int code) { return QStringLiteral("ResponseCode: ") + QString::number(code); }

QString ServerQuote(QStringView text)
{
    const bool cut = text.size() > kServerQuoteChars;
    QString quoted = text.first(cut ? kServerQuoteChars : text.size()).toString();
    // Replacement is one for one, so the length stays the same; a cut text ends up three
    // characters over the limit because of the dots.
    for (QChar &c : quoted)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = QLatin1Char(' ');
    return cut ? quoted + QStringLiteral("...") : quoted;
}

QString ServerQuote(const QByteArray &utf8)
{
    // A character takes at most 4 bytes; one more shows that there was more.
    const qsizetype head = (kServerQuoteChars + 1) * 4;
    // The cut at 1204 bytes may split the last character. Even three-byte characters give about
    // 400 decoded ones by then, so the damaged end lies beyond the 300 that are kept.
    return ServerQuote(QString::fromUtf8(utf8.constData(), std::min(utf8.size(), head)));
}

QString ResponseTextPart(const QString &text) { return QStringLiteral(", ResponseText=") + ServerQuote(text); }

QString ConnectionLostText(int connectionKind)
{
    QString word;
    switch (connectionKind) {
    case ckSFTP: word = QStringLiteral("SSH"); break;
    case ckCloudMail: word = Tr(QStringLiteral("[501]Облако Mail")); break;
    default: word = QStringLiteral("FTP"); break;
    }
    return Format(Tr(QStringLiteral("[535]Связь с %s сервером была прервана.")), word);
}

void DropDotEntries(QList<TNetRec> &files)
{
    files.removeIf([](const TNetRec &rec) {
        if (IsListableName(rec.Objectname))
            return false;
        // NUL is spelt out as "\0" on a copy of the name, because ServerQuote would turn it into a
        // blank and hide why the entry was dropped.
        if (!IsDotName(rec.Objectname))
            TraceLog(QStringLiteral("Listing entry dropped, its name holds \"/\" or NUL: ") +
                     ServerQuote(QString(rec.Objectname).replace(QChar(0), QStringLiteral("\\0"))));
        return true;
    });
}

int RemotePathDepth(const QString &path)
{
    int depth = 0;
    // Empty parts are not counted, so leading, trailing and doubled slashes add no level: "/a//b/"
    // gives 2.
    for (const QStringView part : QStringView(path).split(QLatin1Char('/')))
        depth += part.isEmpty() ? 0 : 1;
    return depth;
}

QString RemoteTooDeepText(const QString &folder)
{
    return Format(Tr(QStringLiteral("[10250]Папка \"%s\" пропущена: вложенность папок больше %d уровней.")),
                  RemoteWithoutTrailingSlash(folder), kRemoteWalkMaxDepth);
}

QString ListingDumpPath() { return GV.WorkPath + QStringLiteral("task_dir.txt"); }

void WriteListingDump(const QStringList &lines)
{
    QFile file(platform::ToHostPath(ListingDumpPath()));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    QByteArray data;
    for (const QString &line : lines)
        data += line.toUtf8() + "\r\n";
    file.write(data);
}

static QStringList rawLinesAfterFolder(const QString &folder, const QList<TNetRec> &files)
{
    QStringList lines{folder, QString()};
    for (const TNetRec &rec : files)
        lines << rec.OriginalLine;
    return lines;
}

QStringList FTPListingDumpLines(const QString &feat, const QString &command, const QString &folder,
                                const QList<TNetRec> &files)
{
    QStringList lines;
    // The reply is split so that each of its lines gets its own CR LF in the dump. The pattern
    // tries the pair first, otherwise a CR LF would produce an extra empty line.
    if (!feat.isEmpty())
        lines << feat.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    lines << command << QString(66, QLatin1Char('-'));
    return lines + rawLinesAfterFolder(folder, files);
}

QStringList SFTPListingDumpLines(const QString &folder, const QList<TNetRec> &files)
{
    return rawLinesAfterFolder(folder, files);
}

QStringList HTTPListingDumpLines(const QString &folder, const QString &originalListing)
{
    // The reply stays one element, so line breaks inside it reach the dump as the server sent
    // them.
    return {folder, QString(), originalListing};
}

QString RemoteWithoutTrailingSlash(const QString &path)
{
    // Just one slash is removed: "/a//" becomes "/a/".
    return path.endsWith(QLatin1Char('/')) && path.size() > 1 ? path.chopped(1) : path;
}

QString RemoteParentFolder(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // Covers both "/a" (slash at 0) and a name without any slash (-1). A trailing slash must be
    // removed beforehand, since "/a/b/" would give "/a/b" rather than "/a".
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

// Without a slash the index is -1 + 1 = 0, so the whole text is the name; a path ending in "/"
// gives an empty name.
QString RemoteNameOf(const QString &path) { return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1); }

static void deleteRemoteTree(const RemoteTreeOps &ops, const QString &Folder, bool DeleteItself, QString &ErrorText,
                             const bool *Cancel, int depth)
{
    ErrorText.clear();
    // Polled before listing, before each entry and before the folder's own removal. Cancelling
    // sets no error text, so an empty ErrorText does not prove that the tree is gone.
    auto cancelled = [Cancel, &ops] { return (Cancel && *Cancel) || (ops.hooks.cancelled && ops.hooks.cancelled()); };
    if (cancelled())
        return;
    const QString folder = RemoteWithoutTrailingSlash(Folder);
    QList<TNetRec> files;
    const QString listError = ops.list(folder, files);
    if (!listError.isEmpty()) {
        // A folder that has vanished already counts as deleted, so the error is kept only when the
        // folder may still be there.
        if (!ops.isGone(folder))
            ErrorText = listError;
        return;
    }
    for (const TNetRec &rec : std::as_const(files)) {
        if (cancelled())
            return;
        // The root already ends in "/"; adding another would give "//name".
        const QString path = folder == QLatin1String("/") ? folder + rec.Objectname
                                                          : folder + QLatin1Char('/') + rec.Objectname;
        if (rec.ObjectType == 1) {
            QString subError;
            // The starting folder has depth 0, so a folder at level 256 is still entered and one
            // at level 257 gives the error.
            if (depth >= kRemoteWalkMaxDepth)
                subError = RemoteTooDeepText(path);
            else
                deleteRemoteTree(ops, path, true, subError, Cancel, depth + 1);
            // The nested call clears the text it is given, so it gets its own variable; passing
            // ErrorText would wipe out an earlier failure.
            if (!subError.isEmpty())
                ErrorText = subError;
        } else {
            const QString error = ops.removeFile(path);
            if (!error.isEmpty())
                ErrorText = error;
            if (ops.hooks.fileDone)
                ops.hooks.fileDone(path, error);
        }
    }
    // A cancelled subfolder returns without an error. This test keeps its parent from being
    // removed while entries remain.
    if (cancelled())
        return;
    // After a failure something is still inside, so removal is not attempted, and the error passes
    // up and spares the parent folders too.
    if (DeleteItself && ErrorText.isEmpty())
        ErrorText = ops.removeFolder(folder);
}

void DeleteRemoteTree(const RemoteTreeOps &ops, const QString &Folder, bool DeleteItself, QString &ErrorText,
                      const bool *Cancel)
{
    deleteRemoteTree(ops, Folder, DeleteItself, ErrorText, Cancel, 0);
}

ListedName FindListedName(const QList<TNetRec> &files, const QString &name)
{
    ListedName found = ListedName::Absent;
    for (const TNetRec &rec : files) {
        if (rec.Objectname == name)
            return ListedName::Exact;
        // The search goes on after a case-only match, because the exact name may follow: looking
        // for "README" in "readme", "README" gives Exact.
        if (rec.Objectname.compare(name, Qt::CaseInsensitive) == 0)
            found = ListedName::CaseOnly;
    }
    return found;
}
