/*
 * Turns the kernel's mount table into the list of volumes shown as drives, and tells which mount
 * holds a path and how much space is free there. ReadMountTable hands the file's bytes to
 * ParseMountInfo; the entries then go to HostVolumes, which picks the mounts to show and asks the
 * helpers for their type, label or network name. HostVolumes finds the root through MountOf, by
 * the same rule that serves other paths. Nothing is kept between calls except constant sets of
 * file system names.
 */
#include "platform/HostVolumes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <blkid/blkid.h>
#include <sys/statvfs.h>

namespace platform {

namespace {

// Replaces each escape of lead + digits ("\040", "\x20") by its byte.
QByteArray unescape(const QByteArray &raw, QByteArrayView lead, int digits, int base)
{
    // An escape is taken only when lead and digits fit into the rest and the digits parse in the
    // given base; otherwise the byte is copied as it stands. In "a\040b" the match at i = 1 gives
    // 32, a blank, and i grows by 1 + 3 - 1 = 3, so that the loop's own step lands on "b".
    QByteArray out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (i + lead.size() + digits <= raw.size() && QByteArrayView(raw).sliced(i, lead.size()) == lead) {
            bool ok = false;
            const int code = raw.mid(i + lead.size(), digits).toInt(&ok, base);
            if (ok) {
                out.append(char(code));
                i += lead.size() + digits - 1;
                continue;
            }
        }
        out.append(raw[i]);
    }
    return out;
}

// Mount table fields escape blanks, tabs, new lines and backslashes as "\ooo".
QString unescapeMountField(const QByteArray &field)
{
    return QFile::decodeName(unescape(field, "\\", 3, 8));
}

// udev spells awkward characters of a label as "\xHH".
QString decodeUdevName(const QString &name)
{
    // Escapes are resolved to bytes first and decoded afterwards, because one UTF-8 character may
    // be spread over several of them, as in "\xc3\xa9".
    return QString::fromUtf8(unescape(QFile::encodeName(name), "\\x", 2, 16));
}

QByteArray readSmallFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray();
}

QString labelFromUdev(const QString &device)
{
    const QString target = QFileInfo(device).canonicalFilePath();
    if (target.isEmpty())
        return {};
    const QDir dir(QStringLiteral("/dev/disk/by-label"));
    // The links lead to device nodes, which QDir lists only when System is asked for. Both sides
    // are compared as canonical paths, since the mount source may itself be a link, as under
    // /dev/mapper.
    const QFileInfoList links = dir.entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &link : links)
        if (link.canonicalFilePath() == target)
            return decodeUdevName(link.fileName());
    return {};
}

// Reads the label from the volume itself; needs read access to the device.
QString labelFromProbe(const QString &device)
{
    blkid_probe probe = blkid_new_probe_from_filename(QFile::encodeName(device).constData());
    if (!probe)
        return {};
    QString label;
    blkid_probe_enable_superblocks(probe, 1);
    blkid_probe_set_superblocks_flags(probe, BLKID_SUBLKS_LABEL);
    const char *value = nullptr;
    size_t len = 0;
    // The probe owns value, so the text is copied before the probe is freed. A nonzero safeprobe
    // result also covers "nothing found" and conflicting signatures; the label then stays empty.
    if (blkid_do_safeprobe(probe) == 0 && blkid_probe_lookup_value(probe, "LABEL", &value, &len) == 0 && value)
        label = QString::fromUtf8(value);
    blkid_free_probe(probe);
    return label;
}

QString volumeLabel(const QString &device)
{
    // udev's links come first because they can be read without access to the device itself.
    const QString label = labelFromUdev(device);
    return label.isEmpty() ? labelFromProbe(device) : label;
}

DriveType blockDeviceType(const MountEntry &m)
{
    // For a partition such as 8:1 the link leads to a folder ending in "sda/sda1". Its "partition"
    // file tells that the disk is the parent folder, which is where "removable" is kept. Device
    // numbers without an entry here, such as the 0:n of btrfs, count as fixed.
    QString sys = QFileInfo(QStringLiteral("/sys/dev/block/%1:%2").arg(m.major).arg(m.minor)).canonicalFilePath();
    if (sys.isEmpty())
        return DriveType::Fixed;
    if (QFile::exists(sys + QStringLiteral("/partition")))
        sys = QFileInfo(sys).path(); // the disk that holds the partition
    const QString disk = QFileInfo(sys).fileName();
    if ((m.fsType == QLatin1String("iso9660") || m.fsType == QLatin1String("udf")) && disk.startsWith(QLatin1String("sr")))
        return DriveType::Optical;
    // USB hard disks commonly report 0 in "removable", so a "/usb" step in the device path counts
    // as well.
    if (readSmallFile(sys + QStringLiteral("/removable")) == "1" || sys.contains(QLatin1String("/usb")))
        return DriveType::Removable;
    return DriveType::Fixed;
}

bool isShownBlockVolume(const MountEntry &m)
{
    static const QSet<QString> images = {QStringLiteral("squashfs"), QStringLiteral("erofs"), QStringLiteral("swap")};
    // The slash after "/boot" keeps a mount such as "/bootdata" in the list.
    return m.source.startsWith(QLatin1String("/dev/")) && !images.contains(m.fsType)
           && m.mountPoint != QLatin1String("/boot") && !m.mountPoint.startsWith(QLatin1String("/boot/"));
}

} // namespace

QList<MountEntry> ParseMountInfo(const QByteArray &text)
{
    QList<MountEntry> mounts;
    for (const QByteArray &line : text.split('\n')) {
        const QList<QByteArray> f = line.split(' ');
        // A varying number of optional fields stands between field 5 and the lone "-", so type and
        // source are counted from the dash. A dash before index 6, or fewer than two fields after
        // it, marks an incomplete line; the empty piece after the last new line is dropped here
        // too.
        const int dash = f.indexOf("-");
        if (f.size() < 6 || dash < 6 || dash + 2 >= f.size())
            continue;
        MountEntry m;
        const QList<QByteArray> dev = f[2].split(':');
        if (dev.size() == 2) {
            m.major = dev[0].toUInt();
            m.minor = dev[1].toUInt();
        }
        m.root = unescapeMountField(f[3]);
        m.mountPoint = unescapeMountField(f[4]);
        m.fsType = unescapeMountField(f[dash + 1]);
        m.source = unescapeMountField(f[dash + 2]);
        mounts.append(m);
    }
    return mounts;
}

QList<MountEntry> ReadMountTable(QString *error)
{
    QFile f(QString::fromLatin1(kMountInfoFile));
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = f.errorString();
        return {};
    }
    if (error)
        error->clear();
    return ParseMountInfo(f.readAll());
}

bool IsNetworkFileSystem(const QString &fsType)
{
    static const QSet<QString> network = {QStringLiteral("nfs"),  QStringLiteral("nfs4"),  QStringLiteral("cifs"),
                                          QStringLiteral("smb3"), QStringLiteral("smbfs"), QStringLiteral("fuse.sshfs")};
    return network.contains(fsType);
}

QString UncNameOfSource(const QString &fsType, const QString &source)
{
    QString server, rest;
    if (fsType == QLatin1String("cifs") || fsType == QLatin1String("smb3") || fsType == QLatin1String("smbfs")) {
        if (!source.startsWith(QLatin1String("//")))
            return {};
        // In "//srv/share/x" the slash is found at 5, so the server is the 5 - 2 = 3 characters
        // "srv" and the rest is "/share/x".
        const int slash = source.indexOf(QLatin1Char('/'), 2);
        server = source.mid(2, slash < 0 ? -1 : slash - 2);
        rest = slash < 0 ? QString() : source.mid(slash);
    } else if (IsNetworkFileSystem(fsType)) {
        const int colon = source.lastIndexOf(QLatin1Char(':'));
        if (colon < 0)
            return {};
        server = source.left(colon);
        // Without "@" indexOf gives -1, and mid(0) keeps the whole name.
        server = server.mid(server.indexOf(QLatin1Char('@')) + 1);
        rest = source.mid(colon + 1);
    }
    QStringList parts;
    for (const QString &p : rest.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        parts << p;
    // Local file systems arrive here with both parts empty. A server without a folder, such as
    // "srv:/", gives no name either.
    if (server.isEmpty() || parts.isEmpty())
        return {};
    return QStringLiteral("\\\\") + server + QLatin1Char('\\') + parts.join(QLatin1Char('\\'));
}

QList<HostVolume> HostVolumes(const QList<MountEntry> &mounts)
{
    QList<HostVolume> volumes;
    QSet<quint64> devices;
    // The root first, so that it is always "C:" and its device counts as listed.
    const MountEntry *root = MountOf(mounts, QStringLiteral("/"));
    QList<const MountEntry *> order;
    if (root)
        order << root;
    for (const MountEntry &m : mounts)
        if (&m != root)
            order << &m;
    for (const MountEntry *m : order) {
        const bool isRoot = m == root;
        const bool network = IsNetworkFileSystem(m->fsType);
        // The root passes whatever its source is: one that is neither a network share nor under
        // /dev/, such as an overlay, keeps the default type Fixed and an empty label.
        if (!isRoot && !network && !isShownBlockVolume(*m))
            continue;
        // Both numbers share one key, so 8:1 becomes 0x800000001. A bind mount carries the numbers
        // of its file system and is therefore dropped once that device is listed.
        const quint64 device = (quint64(m->major) << 32) | m->minor;
        if (devices.contains(device) && !isRoot)
            continue;
        devices.insert(device);
        HostVolume v;
        v.mountPoint = m->mountPoint;
        v.fileSystem = m->fsType;
        if (network) {
            v.type = DriveType::Network;
            v.uncName = UncNameOfSource(m->fsType, m->source);
        } else if (m->source.startsWith(QLatin1String("/dev/"))) {
            v.type = blockDeviceType(*m);
            v.label = volumeLabel(m->source);
        }
        volumes.append(v);
    }
    return volumes;
}

const MountEntry *MountOf(const QList<MountEntry> &mounts, const QString &hostPath)
{
    const MountEntry *best = nullptr;
    for (const MountEntry &m : mounts) {
        // The added slash keeps "/mnt/a" from holding "/mnt/ab". "/" needs its own test, since "/"
        // plus a slash would match no ordinary path. The result points into mounts and is valid
        // only while that list lives unchanged.
        const bool inside = m.mountPoint == QLatin1String("/") || hostPath == m.mountPoint
                            || hostPath.startsWith(m.mountPoint + QLatin1Char('/'));
        // A later mount on the same folder hides the earlier one.
        if (inside && (!best || m.mountPoint.size() >= best->mountPoint.size()))
            best = &m;
    }
    return best;
}

qint64 FreeDiskBytes(const QString &hostPath)
{
    struct statvfs st {};
    if (hostPath.isEmpty() || ::statvfs(QFile::encodeName(hostPath).constData(), &st) != 0)
        return -1;
    // f_bfree includes the blocks reserved for the superuser and counts in units of f_frsize: 1000
    // blocks of 4096 give 4096000 bytes.
    return qint64(st.f_bfree) * qint64(st.f_frsize);
}

} // namespace platform
