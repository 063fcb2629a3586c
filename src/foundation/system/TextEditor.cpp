#include "foundation/system/TextEditor.h"

#include "foundation/system/Shortcuts.h"
#include "platform/ChildProcess.h"
#include "platform/DriveTable.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTextStream>
#include <cerrno>

namespace {

const QString kTextMime = QStringLiteral("text/plain");

// The value of key in the named group of an INI-like desktop file; empty when none.
QString desktopFileValue(const QString &path, const QString &group, const QString &key)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QTextStream in(&f);
    bool inGroup = false;
    const QString prefix = key + QLatin1Char('=');
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(QLatin1Char('[')))
            inGroup = line == QLatin1Char('[') + group + QLatin1Char(']');
        else if (inGroup && line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed();
    }
    return {};
}

// The folders that hold desktop entries, most important first.
QStringList applicationFolders()
{
    QStringList folders;
    for (const QString &data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        folders << data + QStringLiteral("/applications");
    return folders;
}

// The path of a desktop entry by its id ("org.example.Editor.desktop").
QString findDesktopEntry(const QString &id)
{
    for (const QString &folder : applicationFolders()) {
        const QString path = folder + QLatin1Char('/') + id;
        if (QFile::exists(path))
            return path;
    }
    return {};
}

// The desktop ids offered for text files, in the order the desktop's rules give them.
QStringList textEditorCandidates()
{
    QStringList lists;
    for (const QString &config : QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation))
        lists << config + QStringLiteral("/mimeapps.list");
    for (const QString &folder : applicationFolders())
        lists << folder + QStringLiteral("/mimeapps.list");
    QStringList ids;
    for (const char *group : {"Default Applications", "Added Associations"})
        for (const QString &list : lists)
            ids << desktopFileValue(list, QString::fromLatin1(group), kTextMime).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString &folder : applicationFolders())
        ids << desktopFileValue(folder + QStringLiteral("/mimeinfo.cache"), QStringLiteral("MIME Cache"), kTextMime)
                   .split(QLatin1Char(';'), Qt::SkipEmptyParts);
    return ids;
}

// The Exec arguments (the desktop entry's quoting, "%%" already "%") with
// the first file code (%f %F %u %U) replaced by the file and any other code dropped.
QStringList execArguments(const QString &exec, const QString &hostFile)
{
    QStringList out;
    bool placed = false;
    for (const QString &arg : SplitDesktopExec(exec)) {
        if (arg.size() == 2 && arg[0] == QLatin1Char('%')) {
            if (QStringLiteral("fFuU").contains(arg[1]) && !placed) {
                out << hostFile;
                placed = true;
            }
            continue;
        }
        out << arg;
    }
    if (!out.isEmpty() && !placed)
        out << hostFile;
    return out;
}

} // namespace

QStringList TextEditorCommand(const QString &hostFile, QString &sought)
{
    sought.clear();
    for (const QString &id : textEditorCandidates()) {
        const QString entry = findDesktopEntry(id.trimmed());
        if (entry.isEmpty())
            continue;
        const QString exec = desktopFileValue(entry, QStringLiteral("Desktop Entry"), QStringLiteral("Exec"));
        QStringList args = execArguments(exec, hostFile);
        if (args.isEmpty())
            continue;
        if (!args[0].contains(QLatin1Char('/'))) {
            const QString found = QStandardPaths::findExecutable(args[0]);
            if (found.isEmpty())
                continue;
            args[0] = found;
        }
        return args;
    }
    sought = QStringLiteral("text/plain editor (mimeapps.list)");
    return {};
}

int OpenInTextEditor(const QString &file, QString &sought)
{
    const QStringList command = TextEditorCommand(platform::ToHostPath(file), sought);
    if (command.isEmpty())
        return ENOENT;
    return platform::StartDetached(command);
}
