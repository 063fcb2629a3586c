/*
 * Turns the name of an archive entry into a path below the destination folder, working on the text
 * alone. ContainedTargetPath has stripAnchors remove whatever makes the name absolute, then checks
 * the rest part by part and joins what it kept. IsAnchoredEntryName relies on the same stripping,
 * so both agree on what an anchor is.
 */
#include "foundation/files/ArchivePaths.h"

#include <QStringList>

namespace {

bool isSeparator(QChar c) { return c == QLatin1Char('\\') || c == QLatin1Char('/'); }

// Drops the forms that anchor a name outside any folder: "\\?\UNC\server\share",
// "\\?\", "\\server\share", "C:" and the separators in front.
QString stripAnchors(const QString &name)
{
    QString s = name;
    const auto startsWithPrefix = [&s](const char *prefix) {
        const QString p = QString::fromLatin1(prefix);
        if (s.size() < p.size())
            return false;
        for (int i = 0; i < p.size(); ++i) {
            const QChar a = s.at(i), b = p.at(i);
            // Either separator matches a separator and letters match in any case, so "//?/unc/"
            // counts as the UNC prefix.
            if (isSeparator(b) ? !isSeparator(a) : a.toUpper() != b.toUpper())
                return false;
        }
        return true;
    };
    bool unc = false;
    // The longest prefix is tried first: "\\?\" also fits the UNC form, and a plain "\\" fits them
    // all and would take "?" for a server name.
    if (startsWithPrefix("\\\\?\\UNC\\")) {
        s = s.mid(8);
        unc = true;
    } else if (startsWithPrefix("\\\\?\\") || startsWithPrefix("\\\\.\\")) {
        s = s.mid(4);
    } else if (s.size() > 1 && isSeparator(s.at(0)) && isSeparator(s.at(1))) {
        s = s.mid(2);
        unc = true;
    }
    if (unc) {
        // server and share name do not belong to the relative name
        QString t = s;
        t.replace(QLatin1Char('/'), QLatin1Char('\\'));
        // "srv\share\a\b.txt" becomes "a\b.txt"; a bare "srv\share" becomes empty and is refused
        // later as naming no file.
        s = t.section(QLatin1Char('\\'), 2);
    }
    // Runs after the prefixes, so "\\?\C:\a" loses both. Only one drive is cut: "C:D:\x" keeps
    // "D:", which the colon test refuses.
    if (s.size() >= 2 && s.at(1) == QLatin1Char(':') && s.at(0).isLetter())
        s = s.mid(2);
    return s;
}

} // namespace

QString ContainedTargetPath(const QString &destinationFolder, const QString &entryName, QString &error)
{
    error.clear();
    if (destinationFolder.isEmpty()) {
        error = QStringLiteral("no destination folder");
        return {};
    }
    QStringList kept;
    QString relative = stripAnchors(entryName);
    relative.replace(QLatin1Char('/'), QLatin1Char('\\'));
    for (const QString &part : relative.split(QLatin1Char('\\'))) {
        if (part.isEmpty() || part == QLatin1String("."))
            continue;
        // Refused wherever it stands, even in "a\..\b", which would end up inside the folder.
        if (part == QLatin1String("..")) {
            error = QStringLiteral("the name \"%1\" leads out of the destination folder").arg(entryName);
            return {};
        }
        for (const QChar c : part) {
            if (c == QLatin1Char(':') || c.unicode() < 32) {
                error = QStringLiteral("the name \"%1\" holds a character that a file name cannot carry").arg(entryName);
                return {};
            }
        }
        kept.append(part);
    }
    if (kept.isEmpty()) {
        error = QStringLiteral("the name \"%1\" names no file").arg(entryName);
        return {};
    }
    QString folder = destinationFolder;
    // Trailing separators go so that the join adds exactly one: "D:\out\" with "a/b" gives
    // "D:\out\a\b".
    while (folder.size() > 1 && isSeparator(folder.back()))
        folder.chop(1);
    return folder + QLatin1Char('\\') + kept.join(QLatin1Char('\\'));
}

bool IsAnchoredEntryName(const QString &entryName)
{
    // The first character is tested separately because stripAnchors leaves a single leading
    // separator, as in "\a", in place.
    return !entryName.isEmpty() && (isSeparator(entryName.front()) || stripAnchors(entryName) != entryName);
}
