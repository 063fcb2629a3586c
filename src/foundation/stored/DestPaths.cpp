/*
 * Works out which last folders of a source path are repeated below the destination.
 * ClearSourcePath_Left strips the root marks, and both Calc_DestPath, which joins the chosen parts
 * with '|', and Calc_DestPathLevels, which lists the possible tails, split what it leaves.
 * Calc_DestPathLevels_SetComboBox wraps that list between a "none" and a "full" item. Remote paths
 * are split at '/', local ones at '\'. SetDestPathLevel_forSync stands apart and writes levels
 * into the source objects.
 */
#include "foundation/stored/DestPaths.h"

#include "foundation/files/PathText.h"
#include "foundation/text/QKError.h"
#include "foundation/text/Validity.h"

namespace {

QString destSeparator(bool remote) { return remote ? QStringLiteral("/") : QStringLiteral("\\"); }

QString withoutFinalSeparator(QString path, const QString &separator)
{
    // The size test keeps a lone separator, so the remote root "/" stays, while "C:\" becomes
    // "C:".
    while (path.size() > 1 && path.endsWith(separator))
        path.chop(separator.size());
    return path;
}

const QString kRegExPlaceholder = QStringLiteral("@@@@@@@@@@-");

// Replaces each regular-expression part "<...>" by a numbered placeholder,
// keeping the parts in saved.
QString hideRegExParts(QString path, QStringList &saved)
{
    int open = 0, close = 0;
    // The positions count from 1 and include both brackets. In "C:\<a\b>\x" they are 4 and 8, and
    // the path becomes "C:\@@@@@@@@@@-0\x". A backslash inside the expression can then no longer
    // split the path.
    while (IsRegExPresent(path, open, close, false)) {
        const QString placeholder = kRegExPlaceholder + QString::number(saved.size());
        saved << path.mid(open - 1, close - open + 1);
        path = path.left(open - 1) + placeholder + path.mid(close);
    }
    return path;
}

QString restoreRegExParts(QString element, const QStringList &saved)
{
    for (qsizetype n = saved.size() - 1; n >= 0; --n) // the higher numbers first: "-1" is in "-10"
        element.replace(kRegExPlaceholder + QString::number(n), saved[n]);
    return element;
}

} // namespace

QString ClearSourcePath_Left(bool remote, const QString &path)
{
    QString p = path;
    if (remote) {
        // The first character is dropped as the leading slash: "/data/x" gives "data/x".
        p.replace(QStringLiteral(":/"), QStringLiteral("/"));
        return p.mid(1);
    }
    if (p.startsWith(QStringLiteral("\\\\"))) {
        p.remove(0, 2);
    } else if (IsVolumeNamePresent(p)) {
        // "<Disk>:\a" becomes "Disk\a": the closing mark goes first, while the name still starts
        // with its bracket.
        p.replace(p.indexOf(QStringLiteral(">:\\")), 3, QStringLiteral("\\"));
        p.remove(0, 1);
    } else if (p.size() >= 2 && p[1] == QLatin1Char(':')) {
        // Only the colon goes, so the drive letter stays as a folder name: "C:\a" gives "C\a".
        p.remove(1, 1);
    }
    while (p.endsWith(QLatin1Char('\\')))
        p.chop(1);
    return p;
}

QString Calc_DestPath(bool remote, const QString &path, bool withFileName, int level)
{
    const QString separator = destSeparator(remote);
    const QString p = withoutFinalSeparator(path, separator);
    if (level > 0) {
        const QStringList parts = ClearSourcePath_Left(remote, p).split(separator, Qt::SkipEmptyParts);
        // The file name takes one place beside the folders. For "C:\a\b\f.txt" with level 1 two
        // parts are wanted, and the result is "b|f.txt".
        const int wanted = withFileName ? level + 1 : level;
        QStringList taken;
        for (qsizetype i = parts.size() - 1; i >= 0; --i) {
            taken.prepend(parts[i].trimmed());
            // At kWholeDestPathLevel the loop does not stop early and takes every part, the drive
            // letter included.
            if (level != kWholeDestPathLevel && taken.size() == wanted)
                break;
        }
        return taken.join(QLatin1Char('|'));
    }
    // At level 0 no folder is kept. A path without a separator is returned whole, as lastIndexOf
    // gives -1 and mid starts at 0.
    if (withFileName)
        return p.mid(p.lastIndexOf(separator) + 1);
    return {};
}

void Calc_DestPathLevels(bool remote, const QString &path, bool isFile, QStringList *list)
{
    if (!list)
        throw EAssertionFailed(QStringLiteral("Calc_DestPathLevels: no list"));
    list->clear();
    const QString separator = destSeparator(remote);
    QString p = withoutFinalSeparator(path, separator);
    // Levels are counted in folders, so a file's own name is cut off first.
    if (isFile)
        p = withoutFinalSeparator(remote ? ExtractFilePathNET(p) : ExtractFilePath(p), separator);
    p = ClearSourcePath_Left(remote, p);
    QStringList saved;
    if (!remote)
        p = hideRegExParts(p, saved);
    const QStringList parts = p.split(separator, Qt::SkipEmptyParts);
    // The first part of a local path is the drive, volume or computer name and is no level of its
    // own. "C:\a\b" offers "b" and "a\b"; "C\a\b" is left to the full item.
    const qsizetype first = remote ? 0 : 1;
    QString built;
    for (qsizetype i = parts.size() - 1; i >= first; --i) {
        // Restored only after the split, so an expression with backslashes stays one element.
        const QString element = restoreRegExParts(parts[i], saved).trimmed();
        built = built.isEmpty() ? element : element + separator + built;
        list->append(built);
    }
}

TDestPathLevelChoice Calc_DestPathLevels_SetComboBox(bool remote, const QString &path, bool isFile,
                                                     const QString &noneText, const QString &fullText,
                                                     const QStringList &currentItems, int currentIndex,
                                                     bool currentlyEnabled)
{
    TDestPathLevelChoice choice;
    auto disabled = [&] {
        choice.Items = {noneText, fullText};
        choice.ItemIndex = 0;
        choice.Enabled = false;
        return choice;
    };
    if (path.size() <= 1)
        return disabled();
    const bool selected = currentIndex >= 0 && currentIndex < currentItems.size();
    const QString selectedText = selected ? currentItems[currentIndex] : QString();
    auto reselect = [&] {
        if (!selected) {
            choice.ItemIndex = 0;
            return;
        }
        const int byText = int(choice.Items.indexOf(selectedText));
        // The old choice is looked up by its text first, then by its position. The last item is
        // not taken by position: with five items an old index 2 stays, and 4 falls back to 0.
        choice.ItemIndex = byText >= 0 ? byText : currentIndex < choice.Items.size() - 1 ? currentIndex : 0;
    };
    QStringList candidates;
    Calc_DestPathLevels(remote, path, isFile, &candidates);
    if (!candidates.isEmpty()) {
        choice.Enabled = true;
        choice.Items = QStringList{noneText} + candidates + QStringList{fullText};
        reselect();
        return choice;
    }
    // A bare drive root has no folders to offer. The list keeps just its two fixed items, and the
    // enabled state stays as the caller passed it.
    if (path.endsWith(QStringLiteral(":\\"))) {
        choice.Enabled = currentlyEnabled;
        choice.Items = {noneText, fullText};
        reselect();
        return choice;
    }
    return disabled();
}

int SetDestPathLevel_forSync(TMassSourceData &sources)
{
    auto isFolder = [](const TSourceData &o) { return o.ObjectType == otFolder || o.ObjectType == otFolderLink; };
    // Counted in a pass of its own, because the level depends on the total. A single folder gets
    // 0; from two on each gets 1, which in Calc_DestPath means its own last folder name. Other
    // objects keep their level.
    int folders = 0;
    for (const TSourceData &o : sources)
        folders += isFolder(o) ? 1 : 0;
    for (TSourceData &o : sources)
        if (isFolder(o))
            o.DestPathLevel = folders < 2 ? 0 : 1;
    return folders;
}
