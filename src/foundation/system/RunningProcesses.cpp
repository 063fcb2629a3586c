/*
 * Looks for a running program by walking the numbered folders of /proc and comparing file names.
 * IsRunning asks ProcessFileName about one process after another until a name matches, so the
 * answer is a snapshot, and the calling process is examined like the others.
 */
#include "foundation/system/RunningProcesses.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Latin letters without regard to case, every other character exactly.
bool sameIgnoringLatinCase(QStringView a, QStringView b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const char16_t x = a[i].unicode(), y = b[i].unicode();
        const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
        if (lower(x) != lower(y))
            return false;
    }
    return true;
}

QString readFirst(const QString &file, char stop)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = f.readAll();
    const qsizetype end = bytes.indexOf(stop);
    if (end >= 0)
        bytes.truncate(end);
    return QFile::decodeName(bytes);
}

} // namespace

QString ProcessFileName(const QString &pid)
{
    const QString dir = QStringLiteral("/proc/") + pid;
    QString name = QFileInfo(dir + QStringLiteral("/exe")).symLinkTarget();
    // The kernel appends this mark of 10 characters when the program file was removed or replaced
    // while running.
    if (name.endsWith(QLatin1String(" (deleted)")))
        name.chop(10);
    // The link may be unreadable for other users' processes, and kernel threads have an empty
    // command line, hence the two fallbacks.
    if (name.isEmpty())
        name = readFirst(dir + QStringLiteral("/cmdline"), '\0');
    if (name.isEmpty())
        name = readFirst(dir + QStringLiteral("/comm"), '\n');
    return name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
}

bool IsRunning(const QString &name)
{
    if (name.isEmpty())
        return false;
    const QDir proc(QStringLiteral("/proc"));
    if (!proc.exists())
        return false;
    for (const QString &pid : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (!pid.front().isDigit())
            continue;
        const QString file = ProcessFileName(pid);
        // "Fire" matches "firefox"; a file name shorter than the name differs in length and fails.
        if (!file.isEmpty() && sameIgnoringLatinCase(QStringView(file).left(name.size()), name))
            return true;
    }
    return false;
}
