/*
 * Keeps one process-wide table of drive letters and translates paths through it in both
 * directions. The table is filled on first use, from the environment variable or from the host's
 * mounts, and readers work on their own copy taken under g_lock, so a refresh in another thread
 * cannot change it during a lookup. Letters given to host volumes are remembered by mount point
 * across refreshes. Translation first picks a drive from the table, then joins the rest of the
 * path as text, without asking the disk whether it exists.
 */
#include "platform/DriveTable.h"

#include "platform/HostVolumes.h"
#include "platform/ShareTable.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace platform {

namespace {

// Guards g_table, g_loaded and g_lettersByMount. It is not recursive, so code that holds it must
// not call DriveMappings or RefreshDriveMappings.
QMutex g_lock;
bool g_loaded = false;
QList<DriveMapping> g_table;
// Host volumes by mount point -> the letter they had, so that a volume
// that is mounted again gets its letter back.
QHash<QString, QChar> g_lettersByMount;

DriveType typeFromText(const QString &t)
{
    const QString s = t.trimmed().toLower();
    if (s == QLatin1String("removable")) return DriveType::Removable;
    if (s == QLatin1String("network")) return DriveType::Network;
    if (s == QLatin1String("optical")) return DriveType::Optical;
    if (s.isEmpty() || s == QLatin1String("fixed")) return DriveType::Fixed;
    return DriveType::Unknown;
}

QString normalRoot(QString root)
{
    // Stops at one character so that "///" ends as "/". FromHostPath appends its own "/" to a root
    // and would match nothing if one were left here.
    while (root.size() > 1 && root.endsWith(QLatin1Char('/')))
        root.chop(1);
    return root;
}

bool isLatinLetter(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

void sortByLetter(QList<DriveMapping> &table)
{
    // Stable, so when a letter is given twice the earlier entry stays first and findByLetter takes
    // it: "D=/a;D=/b" leads D: to /a.
    std::stable_sort(table.begin(), table.end(),
                     [](const DriveMapping &a, const DriveMapping &b) { return a.letter < b.letter; });
}

QList<DriveMapping> tableFromEnvironment()
{
    QList<DriveMapping> table = ParseDriveMappings(qEnvironmentVariable("VARNOK_DRIVES"));
    const QList<MountEntry> mounts = ReadMountTable();
    for (DriveMapping &m : table)
        if (const MountEntry *mount = MountOf(mounts, m.hostRoot); mount && QFileInfo(m.hostRoot).isDir())
            m.fileSystem = mount->fsType;
    sortByLetter(table);
    return table;
}

const DriveMapping *findByLetter(const QList<DriveMapping> &table, QChar letter)
{
    letter = letter.toUpper();
    for (const DriveMapping &m : table)
        if (m.letter == letter)
            return &m;
    return nullptr;
}

const DriveMapping *findByLabel(const QList<DriveMapping> &table, const QString &label)
{
    if (label.isEmpty())
        return nullptr;
    // A volume whose folder is gone is passed over, so a later one with the same label can still
    // be found. The pointer returned is into the caller's list and lives no longer than that.
    for (const DriveMapping &m : table)
        if (m.label.compare(label, Qt::CaseInsensitive) == 0 && IsVolumePresent(m))
            return &m;
    return nullptr;
}

} // namespace

// Works in two passes, remembered letters first, so that a new volume cannot take the letter of a
// known one. With D remembered for /b, the volumes /a and /b come out as /b on D and /a on E.
QList<DriveMapping> AssignDriveLetters(const QList<HostVolume> &volumes, QHash<QString, QChar> &lettersByMount)
{
    QList<DriveMapping> table;
    QList<const HostVolume *> waiting;
    QSet<QChar> used;
    auto add = [&](const HostVolume &v, QChar letter) {
        table.append(DriveMapping{letter, v.mountPoint, v.label, v.type, v.fileSystem, v.uncName});
        used.insert(letter);
        lettersByMount.insert(v.mountPoint, letter);
    };
    for (const HostVolume &v : volumes) {
        // Two mount points can remember the same letter, because it is given away while its
        // earlier volume is unmounted. The first in the list then keeps it; the other waits for a
        // new letter, which replaces the remembered one.
        const QChar old = v.mountPoint == QLatin1String("/") ? QLatin1Char('C') : lettersByMount.value(v.mountPoint);
        if (!old.isNull() && !used.contains(old))
            add(v, old);
        else
            waiting.append(&v);
    }
    QChar next = QLatin1Char('D');
    for (const HostVolume *v : waiting) {
        while (next <= QLatin1Char('Z') && used.contains(next))
            next = QChar(next.unicode() + 1);
        // Volumes left over after Z stay out of the table, and what is remembered for them is not
        // changed.
        if (next > QLatin1Char('Z'))
            break;
        add(*v, next);
    }
    sortByLetter(table);
    return table;
}

QList<DriveMapping> ParseDriveMappings(const QString &text)
{
    QList<DriveMapping> table;
    bool hasC = false;
    for (const QString &entry : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const int eq = entry.indexOf(QLatin1Char('='));
        // Exactly one character may stand before the "=", so "DE=/x" and an entry with a leading
        // space are both skipped.
        if (eq != 1 || !isLatinLetter(entry.at(0)))
            continue;
        const QStringList parts = entry.mid(2).split(QLatin1Char('|'));
        if (parts.isEmpty() || !parts.at(0).startsWith(QLatin1Char('/')))
            continue;
        DriveMapping m;
        m.letter = entry.at(0).toUpper();
        m.hostRoot = normalRoot(parts.at(0));
        // value() gives an empty string past the end of the list, so fields can be left out from
        // the right; an empty type then counts as fixed.
        m.label = parts.value(1);
        m.type = typeFromText(parts.value(2));
        m.uncName = parts.value(3);
        hasC = hasC || m.letter == QLatin1Char('C');
        table.append(m);
    }
    if (!hasC)
        table.prepend(DriveMapping{QLatin1Char('C'), QStringLiteral("/"), QString(), DriveType::Fixed, {}, {}});
    return table;
}

bool DriveTableFromEnvironment()
{
    return qEnvironmentVariableIsSet("VARNOK_DRIVES");
}

QList<DriveMapping> RefreshDriveMappings()
{
    // The host is read outside the lock: a label probe may take a moment.
    QList<DriveMapping> table;
    if (DriveTableFromEnvironment()) {
        table = tableFromEnvironment();
    } else {
        const QList<HostVolume> volumes = HostVolumes(ReadMountTable());
        // This lock ends with the else block; otherwise the one below would wait for its own
        // thread forever.
        QMutexLocker lock(&g_lock);
        table = AssignDriveLetters(volumes, g_lettersByMount);
    }
    QMutexLocker lock(&g_lock);
    g_table = table;
    g_loaded = true;
    return table;
}

QList<DriveMapping> DriveMappings()
{
    {
        // The inner scope releases the lock before RefreshDriveMappings takes it.
        QMutexLocker lock(&g_lock);
        if (g_loaded)
            return g_table;
    }
    return RefreshDriveMappings();
}

void SetDriveMappings(const QList<DriveMapping> &table)
{
    QMutexLocker lock(&g_lock);
    g_table = table;
    sortByLetter(g_table);
    g_loaded = true;
}

bool IsVolumePresent(const DriveMapping &m)
{
    return !DriveTableFromEnvironment() || QFileInfo(m.hostRoot).isDir();
}

QString ReadVolumeInformation(const DriveMapping &m, QString &label, QString &fileSystem)
{
    struct stat st {};
    // Only the check reaches the disk; label and file system come from the table entry. On an
    // error both outputs stay as they were.
    if (::stat(QFile::encodeName(m.hostRoot).constData(), &st) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    if (!S_ISDIR(st.st_mode))
        return QString::fromLocal8Bit(std::strerror(ENOTDIR));
    label = m.label;
    fileSystem = m.fileSystem;
    return {};
}

// For the root "/mnt/usb" and the rest "\a\..\b\", rootLen is 8, the path grows to "/mnt/usb/a",
// ".." cuts it at index 8, and "b" with the trailing separator gives "/mnt/usb/b/".
QString JoinUnderHostRoot(const QString &hostRoot, const QString &windowsRest)
{
    // The root "/" becomes empty because each name brings its own "/"; otherwise the result would
    // begin with "//".
    QString path = hostRoot == QLatin1String("/") ? QString() : hostRoot;
    const qsizetype rootLen = path.size();
    path.reserve(rootLen + windowsRest.size() + 1);
    const qsizetype n = windowsRest.size();
    for (qsizetype i = 0; i < n;) {
        qsizetype j = i;
        while (j < n && windowsRest[j] != QLatin1Char('\\') && windowsRest[j] != QLatin1Char('/'))
            ++j;
        const QStringView name = QStringView(windowsRest).mid(i, j - i);
        if (name == u"..") {
            const qsizetype cut = path.lastIndexOf(QLatin1Char('/'));
            // A slash before rootLen belongs to the root itself, so a ".." at the top is dropped.
            if (cut >= rootLen)
                path.truncate(cut);
        } else if (!name.isEmpty() && name != u".") {
            path += QLatin1Char('/');
            path += name;
        }
        i = j + 1;
    }
    if (path.size() == rootLen)
        return rootLen ? path : QStringLiteral("/");
    if (windowsRest.endsWith(QLatin1Char('\\')) || windowsRest.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}

QString ToHostPath(const QString &windowsPath)
{
    if (windowsPath.startsWith(QLatin1Char('/')))
        return windowsPath; // already a host path
    QString p = windowsPath;
    // The longer prefix is tested first, since it also starts with "\\?\". Both must be gone
    // before the test for "\\" below, which would take them for a share.
    if (p.startsWith(QLatin1String("\\\\?\\UNC\\")))
        p = QStringLiteral("\\\\") + p.mid(8);
    else if (p.startsWith(QLatin1String("\\\\?\\")))
        p = p.mid(4);
    if (p.startsWith(QLatin1String("\\\\")))
        return ShareToHostPath(p);

    const QList<DriveMapping> table = DriveMappings();
    const DriveMapping *drive = nullptr;
    QString rest;
    if (p.startsWith(QLatin1Char('<'))) {
        const int close = p.indexOf(QLatin1String(">:"));
        if (close < 0)
            return {};
        drive = findByLabel(table, p.mid(1, close - 1));
        // For "<DATA>:\x", close is 5, the label is the 4 characters from index 1, and the rest
        // starts at 7 with "\x".
        rest = p.mid(close + 2);
    } else if (p.size() >= 2 && p.at(1) == QLatin1Char(':') && isLatinLetter(p.at(0))) {
        drive = findByLetter(table, p.at(0));
        rest = p.mid(2);
    }
    return drive ? JoinUnderHostRoot(drive->hostRoot, rest) : QString();
}

QString FromHostPath(const QString &hostPath)
{
    if (!hostPath.startsWith(QLatin1Char('/')))
        return {};
    for (const QChar c : hostPath)
        if (c == QLatin1Char('\\') || c.unicode() < 32)
            return {};
    const DriveMapping *best = nullptr;
    const QList<DriveMapping> table = DriveMappings();
    for (const DriveMapping &m : table) {
        const bool isRoot = m.hostRoot == QLatin1String("/");
        // The added "/" keeps "/mnt/usb2" from counting as inside "/mnt/usb".
        const bool inside = isRoot || hostPath == m.hostRoot || hostPath.startsWith(m.hostRoot + QLatin1Char('/'));
        // Of two drives with the same root the first in the table wins, which is the lower letter
        // as the table is kept sorted.
        if (inside && (!best || m.hostRoot.size() > best->hostRoot.size()))
            best = &m;
    }
    if (!best)
        return {};
    QString rest = best->hostRoot == QLatin1String("/") ? hostPath : hostPath.mid(best->hostRoot.size());
    rest.replace(QLatin1Char('/'), QLatin1Char('\\'));
    // The path was the drive's root folder itself, which is written "D:\" and not "D:".
    if (rest.isEmpty())
        rest = QStringLiteral("\\");
    return QString(best->letter) + QLatin1Char(':') + rest;
}

} // namespace platform
