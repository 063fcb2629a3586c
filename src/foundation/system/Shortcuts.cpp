/*
 * Creates, removes, finds and reads back desktop entry files in the autostart and desktop folders.
 * Kind and choice select a folder, folder and name give the link path, and that path stays in the
 * program's own form until platform::ToHostPath converts it for file access. The text written goes
 * through two layers, quoting of arguments and escaping of values, which SplitDesktopExec undoes
 * in the opposite order. Errors travel as text in an output parameter that SetUnsetShortCut clears
 * first.
 */
#include "foundation/system/Shortcuts.h"

#include "foundation/diagnostics/Diagnostics.h"
#include "foundation/diagnostics/TraceLog.h"
#include "foundation/files/FolderOps.h"
#include "foundation/files/PathText.h"
#include "foundation/files/ShellFolders.h"
#include "foundation/text/Translate.h"
#include "platform/DriveTable.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>
#include <unistd.h>

namespace {

// Any choice other than "0", an empty one included, means the current user. An unknown kind gives
// an empty string, which the callers treat as "no folder".
QString shortcutFolder(int kind, const QString &choice)
{
    const bool currentUser = choice != QLatin1String("0");
    if (kind == kShortcutStartup)
        return GetSpecialFolderPath(currentUser ? CSIDL_STARTUP : CSIDL_COMMON_STARTUP);
    if (kind == kShortcutDesktop)
        return GetSpecialFolderPath(currentUser ? CSIDL_DESKTOPDIRECTORY : CSIDL_COMMON_DESKTOPDIRECTORY);
    return QString();
}

QString linkPath(const QString &folder, const QString &name)
{
    return AddSlesh(folder) + name + QStringLiteral(".desktop");
}

// A folder of that name does not count, nor does a symbolic link whose target is gone, because
// isFile follows links.
bool fileExists(const QString &path)
{
    const QString host = platform::ToHostPath(path);
    return !host.isEmpty() && QFileInfo(host).isFile();
}

// String values: "\" and control characters escaped, a leading blank kept.
QString escapeValue(const QString &value)
{
    QString out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c == QLatin1Char('\\'))
            out += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\n'))
            out += QStringLiteral("\\n");
        else if (c == QLatin1Char('\r'))
            out += QStringLiteral("\\r");
        else if (c == QLatin1Char('\t'))
            out += QStringLiteral("\\t");
        else if (c == QLatin1Char(' ') && i == 0)
            out += QStringLiteral("\\s");
        else
            out += c;
    }
    return out;
}

// Works in one pass, taking each backslash together with the character after it, so that an
// escaped backslash followed by "n" stays a backslash and an "n" instead of turning into a line
// break. An unknown escape yields its second character, and a lone backslash at the end is kept.
QString unescapeValue(const QString &value)
{
    QString out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c != QLatin1Char('\\') || i + 1 == value.size()) {
            out += c;
            continue;
        }
        const QChar n = value.at(++i);
        out += n == QLatin1Char('s')   ? QChar(' ')
               : n == QLatin1Char('n') ? QChar('\n')
               : n == QLatin1Char('t') ? QChar('\t')
               : n == QLatin1Char('r') ? QChar('\r')
                                       : n;
    }
    return out;
}

// An argument as the Exec key wants it: quoted when it holds a reserved
// character, with " ` $ and \ escaped inside the quotes.
QString quoteArgument(const QString &arg)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    // An empty argument must be written as "" or it would vanish between the blanks when the line
    // is split.
    bool needs = arg.isEmpty();
    for (QChar c : arg)
        needs = needs || reserved.contains(c);
    if (!needs)
        return arg;
    QString out = QStringLiteral("\"");
    for (QChar c : arg) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        out += c;
    }
    return out + QLatin1Char('"');
}

// Writes the probe file "_TestPermission.txt" into the folder and removes
// it again; false when the folder refuses it.
bool folderWritable(const QString &folder)
{
    const QString host = platform::ToHostPath(AddSlesh(folder) + QStringLiteral("_TestPermission.txt"));
    QFile probe(host);
    if (host.isEmpty() || !probe.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || probe.write("Test of the permission to write here.") < 0)
        return false;
    probe.close();
    probe.remove();
    return true;
}

// Sets error only on failure and does not clear it, so the caller must pass it in empty. The
// result of creating the folder is not looked at by itself: success is judged by whether the link
// exists at the end.
void createShortcut(const QString &link, const QString &folder, const QString &name, const QString &target, int kind,
                    QString &error)
{
    const QString program = platform::ToHostPath(target);
    if (program.isEmpty()) {
        error = QStringLiteral("Unable to create shortcut ") + link + QStringLiteral(",  Error: ")
                + MySysErrorMessage(ENOENT) + QStringLiteral(" (") + target + QLatin1Char(')');
        return;
    }
    // Without a loaded language the description stays empty, and DesktopEntryText then leaves out
    // the Comment line.
    QString description;
    if (TranslationEngine() && !TranslationEngine()->CurrentLangID().isEmpty())
        description = Tr(QStringLiteral("[704]Программа резервного копирования файлов"));
    const QStringList args = kind == kShortcutStartup ? QStringList{QStringLiteral("-minimize"), QStringLiteral("-startup")}
                                                      : QStringList();
    QString ignored;
    MyForceDirectories(folder, ignored);
    // QSaveFile writes to a temporary file and puts it in place on commit, so a half-written entry
    // never appears under the link's name. The permissions are set before that, so the entry
    // appears with them already in force.
    QSaveFile file(platform::ToHostPath(link));
    if (file.open(QIODevice::WriteOnly)) {
        file.write(DesktopEntryText(name, description, program, args, QFileInfo(program).absolutePath()).toUtf8());
        // A launcher on the desktop must be executable to be started from there.
        file.setPermissions(kind == kShortcutDesktop ? QFileDevice::Permissions(0x7755) : QFileDevice::Permissions(0x6644));
        file.commit();
    }
    if (fileExists(link))
        return;
    error = QStringLiteral("Unable to create shortcut \"") + link + QLatin1Char('"');
    // The probe only decides whether the advice about privileges is added; the failure is reported
    // either way.
    if (!folderWritable(folder))
        error += QStringLiteral("\r\nRun the program with administrator privileges and try again.");
}

} // namespace

// The order matters: quote each argument, join, double the percent signs, then escape the whole as
// a string value. A backslash in an argument is therefore doubled twice and stands as four in the
// file, while an argument 100% becomes 100%% and needs no quotes.
QString DesktopExecValue(const QString &program, const QStringList &args)
{
    QStringList parts{quoteArgument(program)};
    for (const QString &a : args)
        parts << quoteArgument(a);
    return escapeValue(parts.join(QLatin1Char(' ')).replace(QLatin1Char('%'), QStringLiteral("%%")));
}

// Reverses DesktopExecValue: the value escapes go first, then the quotes. Quotes may begin inside
// an argument, so a"b c"d gives the single part "ab cd". If the closing quote is missing, the rest
// of the text belongs to the last argument.
QStringList SplitDesktopExec(const QString &value)
{
    const QString text = unescapeValue(value);
    QStringList parts;
    QString current;
    bool inQuotes = false, started = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (inQuotes) {
            if (c == QLatin1Char('\\') && i + 1 < text.size())
                current += text.at(++i);
            else if (c == QLatin1Char('"'))
                inQuotes = false;
            else
                current += c;
        } else if (c == QLatin1Char('"')) {
            // Setting started here keeps an empty quoted argument, which adds no characters of its
            // own.
            inQuotes = started = true;
        } else if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
            if (started)
                parts << current;
            current.clear();
            started = false;
        } else {
            current += c;
            started = true;
        }
    }
    if (started)
        parts << current;
    // Percent signs are halved only now; single field codes such as %f pass through unchanged for
    // the caller to replace.
    for (QString &p : parts)
        p.replace(QStringLiteral("%%"), QStringLiteral("%"));
    return parts;
}

// Name, description and folder are escaped here so that a line break in them cannot start a new
// key. The Exec value arrives already escaped from DesktopExecValue and must not be escaped again.
QString DesktopEntryText(const QString &name, const QString &description, const QString &program,
                         const QStringList &args, const QString &workFolder)
{
    QString text = QStringLiteral("[Desktop Entry]\nType=Application\nName=") + escapeValue(name) + QLatin1Char('\n');
    if (!description.isEmpty())
        text += QStringLiteral("Comment=") + escapeValue(description) + QLatin1Char('\n');
    text += QStringLiteral("Exec=") + DesktopExecValue(program, args) + QLatin1Char('\n');
    text += QStringLiteral("Path=") + escapeValue(workFolder) + QLatin1Char('\n');
    text += QStringLiteral("Terminal=false\n");
    return text;
}

QString GetShortcutPath(const QString &name, int kind, const QString &choice)
{
    const QString folder = shortcutFolder(kind, choice);
    return folder.isEmpty() ? QString() : linkPath(folder, name);
}

bool IsShortcutExists(const QString &name, int kind, const QString &choice)
{
    const QString link = GetShortcutPath(name, kind, choice);
    return !link.isEmpty() && fileExists(link);
}

// Repeating a call does no harm: an existing entry is left as it is, even if its target differs,
// and removing a missing one succeeds with an empty error.
void SetUnsetShortCut(bool create, const QString &name, const QString &target, int kind, const QString &choice,
                      QString &error)
{
    error.clear();
    const QString folder = shortcutFolder(kind, choice);
    if (folder.isEmpty()) {
        error = QStringLiteral("Unable to get folder for shortcut: CurUser=") + choice
                + QStringLiteral(", ShortcutType=") + QString::number(kind) + QStringLiteral(", Error: ")
                + MySysErrorMessage(ENOENT);
        return;
    }
    const QString link = linkPath(folder, name);
    if (create) {
        if (!fileExists(link))
            createShortcut(link, folder, name, target, kind, error);
        return;
    }
    if (fileExists(link) && ::unlink(QFile::encodeName(platform::ToHostPath(link)).constData()) != 0) {
        // Saved at once, because the calls that build the message may change errno.
        const int code = errno;
        error = CodeErrorText(code) + QStringLiteral(" Unable to delete shortcut ") + link;
    }
}

bool GetShortcutInfo(const QString &link, QString &target, QString &arguments)
{
    target.clear();
    arguments.clear();
    QFile file(platform::ToHostPath(link));
    if (!file.open(QIODevice::ReadOnly)) {
        TraceLog(QStringLiteral("GetShortcutInfo error: ") + file.errorString() + QStringLiteral(", fn_link=") + link);
        return false;
    }
    bool inEntry = false;
    for (const QString &raw : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        // Other groups of an entry can have Exec lines of their own, so only those inside the main
        // group count, and the first one ends the search.
        if (line.startsWith(QLatin1Char('[')))
            inEntry = line == QLatin1String("[Desktop Entry]");
        else if (inEntry && line.startsWith(QLatin1String("Exec="))) {
            QStringList parts = SplitDesktopExec(line.mid(5).trimmed());
            if (parts.isEmpty())
                break;
            const QString program = parts.takeFirst();
            const QString shown = platform::FromHostPath(program);
            // A program that has no path in the program's form is reported by its host path.
            target = shown.isEmpty() ? program : shown;
            // Quotes are put back only around arguments with a blank, so "-minimize" and
            // "-startup" come out as plain words.
            for (QString &p : parts)
                if (p.contains(QLatin1Char(' ')))
                    p = QLatin1Char('"') + p + QLatin1Char('"');
            arguments = parts.join(QLatin1Char(' '));
            break;
        }
    }
    return !target.isEmpty();
}
