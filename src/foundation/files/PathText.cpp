/*
 * Cuts, joins and classifies path texts without touching the disk. The local functions work with
 * "\" and ":", their NET twins with "/", and the Custom ones choose between the two through one
 * separator check that throws on anything else. Positions handed in or out are 1-based while Qt's
 * indexes start at 0, which explains the many additions and subtractions of one. Nothing is kept
 * between calls.
 */
#include "foundation/files/PathText.h"
#include "foundation/diagnostics/TraceLog.h"
#include "foundation/files/NetShares.h"
#include "foundation/text/ErrorContext.h"
#include "foundation/text/QKError.h"

namespace {

const QString kPrefix = QStringLiteral("\\\\?\\");
const QString kUncPrefix = QStringLiteral("\\\\?\\UNC\\");

bool isLatinLetter(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

[[noreturn]] void badSeparator(const QString &sep)
{
    throw EAssertionFailed(QStringLiteral("Slesh ") + sep + QStringLiteral(" incorrect!"));
}

bool isLocalSeparator(const QString &sep)
{
    if (sep == QLatin1String("\\"))
        return true;
    if (sep == QLatin1String("/"))
        return false;
    badSeparator(sep);
}

// 0-based position after the last of the given delimiters, 0 when none.
qsizetype afterLastDelimiter(const QString &path, QLatin1StringView delimiters)
{
    // The result cuts the path in two without loss: for "C:\dir\a.txt" and the delimiters "\" and
    // ":" it is 7, so left(7) is "C:\dir\" and mid(7) is "a.txt".
    for (qsizetype i = path.size() - 1; i >= 0; --i)
        if (delimiters.contains(path.at(i)))
            return i + 1;
    return 0;
}

} // namespace

bool IsUNCpath(const QString &path)
{
    if (!path.startsWith(QLatin1String("\\\\")) || path.startsWith(QLatin1String("\\\\\\")))
        return false;
    const qsizetype count = path.count(QLatin1Char('\\'));
    // Three backslashes are enough only when the path does not end with the third: "\\srv\docs"
    // passes, "\\srv\" does not, and "\\srv\docs\" passes with four.
    return count > 3 || (count == 3 && !path.endsWith(QLatin1Char('\\')));
}

QString AddSlesh(const QString &path)
{
    return path.isEmpty() || path.endsWith(QLatin1Char('\\')) ? path : path + QLatin1Char('\\');
}

QString DeleteSlesh(const QString &path)
{
    if (!path.endsWith(QLatin1Char('\\')))
        return path;
    // "C:\" and "<label>:\" are roots; so is a lone "\" (no ":\" at all).
    const qsizetype rootEnd = path.indexOf(QLatin1String(":\\")) + 1;
    // rootEnd is the index of the "\" after the colon, or 0 without one. "C:\" gives 2 with size 3
    // and stays; "C:\dir\" has size 7 and loses its last character.
    return path.size() == rootEnd + 1 ? path : path.chopped(1);
}

QString AddSleshNET(const QString &path)
{
    return path.isEmpty() || path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

QString DeleteSleshNET(const QString &path)
{
    return path.endsWith(QLatin1Char('/')) && path != QLatin1String("/") ? path.chopped(1) : path;
}

QString AddSleshCustom(const QString &path, const QString &sep)
{
    return isLocalSeparator(sep) ? AddSlesh(path) : AddSleshNET(path);
}

QString DeleteSleshCustom(const QString &path, const QString &sep)
{
    return isLocalSeparator(sep) ? DeleteSlesh(path) : DeleteSleshNET(path);
}

QString ExtractFilePath(const QString &path)
{
    return path.left(afterLastDelimiter(path, QLatin1StringView("\\:")));
}

QString ExtractFileName(const QString &path)
{
    return path.mid(afterLastDelimiter(path, QLatin1StringView("\\:")));
}

QString ExtractFilePathNET(const QString &path)
{
    return path.left(afterLastDelimiter(path, QLatin1StringView("/")));
}

QString ExtractFileNameNET(const QString &path)
{
    return path.mid(afterLastDelimiter(path, QLatin1StringView("/")));
}

QString ExtractFilePathCustom(const QString &path, const QString &sep)
{
    return isLocalSeparator(sep) ? ExtractFilePath(path) : ExtractFilePathNET(path);
}

QString ExtractFileNameCustom(const QString &path, const QString &sep)
{
    return isLocalSeparator(sep) ? ExtractFileName(path) : ExtractFileNameNET(path);
}

QString DeleteExt(const QString &name)
{
    // The dot is searched together with "\" and ":", so a dot in a folder name does not count:
    // "C:\a.b\c" stays whole, while "a.tar.gz" becomes "a.tar".
    const qsizetype at = afterLastDelimiter(name, QLatin1StringView(".\\:"));
    return at > 0 && name.at(at - 1) == QLatin1Char('.') ? name.left(at - 1) : name;
}

QString AddPrefixFS(const QString &path)
{
    // This test has to come before the UNC one, since "\\?\C:\dir" has four backslashes and would
    // pass as a UNC path.
    if (path.startsWith(kPrefix))
        return path; // "\\?\UNC\" starts with "\\?\" too
    if (IsUNCpath(path))
        return kUncPrefix + path.mid(2);
    return kPrefix + path;
}

QString DeletePrefixFS(const QString &path)
{
    if (!path.contains(kPrefix))
        return path;
    QString result = path;
    result.remove(kPrefix);
    // mid(3) keeps the "\" after "UNC", and one more in front restores the pair: "UNC\srv\docs"
    // becomes "\\srv\docs".
    if (result.startsWith(QLatin1String("UNC\\")))
        result = QLatin1Char('\\') + result.mid(3);
    return result;
}

bool IsVolumeNamePresent(const QString &path, int &openPos, int &closePos)
{
    openPos = int(path.indexOf(QLatin1Char('<'))) + 1;
    closePos = int(path.indexOf(QLatin1String(">:"))) + 1;
    return openPos > 0 && closePos > openPos;
}

bool IsVolumeNamePresent(const QString &path)
{
    int openPos = 0, closePos = 0;
    return IsVolumeNamePresent(path, openPos, closePos);
}

QString ExtractVolumeName(const QString &path)
{
    int openPos = 0, closePos = 0;
    if (!IsVolumeNamePresent(path, openPos, closePos))
        return {};
    // openPos is 1-based, so as an index it already points behind the "<". In "<Data>:\dir" the
    // positions are 1 and 6, and mid(1, 4) gives "Data".
    return path.mid(openPos, closePos - 1 - openPos);
}

bool IsDriveLetterPresent(const QString &path)
{
    // A colon at index 1 also proves that at(0) exists.
    return path.indexOf(QLatin1Char(':')) == 1 && isLatinLetter(path.at(0));
}

QString ExtractDriveLetter(const QString &path)
{
    return IsDriveLetterPresent(path) ? path.left(1) : QString();
}

QString ExtractDisk(const QString &path)
{
    if (IsDriveLetterPresent(path))
        return path.left(1) + QStringLiteral(":\\");
    if (IsUNCpath(path)) {
        QString computer, share, full;
        CompAndShare(path, computer, share, full);
        return QStringLiteral("\\\\") + computer + QLatin1Char('\\') + share;
    }
    if (IsVolumeNamePresent(path))
        return QLatin1Char('<') + ExtractVolumeName(path) + QLatin1Char('>');
    return {};
}

void SeparatePathWithMask(const QString &path, QString &folder, QString &element, bool isNET, int maskPos,
                          QString &rest)
{
    // The lower bound matters because left() with a negative length returns the whole string. For
    // "C:\a\b*c\d" and maskPos 7, before is "C:\a\b", and the parts come out as "C:\a\", "b*c" and
    // "\d".
    const QString before = path.left(qMax(maskPos - 1, 0));
    folder = isNET ? ExtractFilePathNET(before) : ExtractFilePath(before);
    const QString after = path.mid(folder.size());
    const qsizetype sep = after.indexOf(isNET ? QLatin1Char('/') : QLatin1Char('\\'));
    element = sep < 0 ? after : after.left(sep);
    rest = sep < 0 ? QString() : after.mid(sep);
}

void SeparatePathWithRegEx(const QString &path, QString &before, QString &element, int closePos, int openPos,
                           QString &rest)
{
    // Both positions are inclusive, and closePos precedes openPos in the parameter list. With
    // openPos 4 and closePos 7, "C:\<a+>\x" splits into "C:\", "<a+>" and "\x".
    before = path.left(qMax(openPos - 1, 0));
    element = path.mid(qMax(openPos - 1, 0), qMax(closePos - openPos + 1, 0));
    rest = path.mid(qMax(closePos, 0));
}

void ParseExcludedObjects(const QString &text, QChar separator, QStringList &list)
{
    // Declared outside the try block so that the handler can report how far the split got.
    qsizetype start = 0, i = 0;
    try {
        list.clear();
        // A flag, not a depth: the first ">" ends the protection however many "<" came before it.
        bool inBrackets = false;
        for (; i < text.size(); ++i) {
            const QChar c = text.at(i);
            if (c == QLatin1Char('<'))
                inBrackets = true;
            else if (c == QLatin1Char('>'))
                inBrackets = false;
            if (c == separator && !inBrackets) {
                list.append(text.mid(start, i - start));
                start = i + 1;
            }
        }
        if (start < text.size())
            list.append(text.mid(start));
    } catch (...) {
        const QString context = QStringLiteral("ParseExcludedObjects: st=") + text + QStringLiteral(", separ=")
                                + separator + QStringLiteral(", s=") + text.mid(start, i - start)
                                + QStringLiteral(", i=") + QString::number(i + 1);
        SetHiddenText(context);
        TraceLog(QStringLiteral("<<<") + context);
        throw;
    }
}
