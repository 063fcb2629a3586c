/*
 * Lists a host folder, or looks up a single entry, in Windows terms: attributes, masks and error
 * codes. ListFolder and FindOwnEntry turn the path into a host path, open the folder and read
 * entries relative to that descriptor through readEntry, which compares them with the folder's own
 * status to recognise mount points. Failures travel as errno until they are mapped to a code, so
 * errno has to be read before another call can overwrite it.
 */
#include "platform/FolderListing.h"

#include "platform/DriveTable.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

qint64 listingNs(const struct statx_timestamp &t) { return qint64(t.tv_sec) * 1000000000 + t.tv_nsec; }

// A folder's entries are gathered in steps of this many at least, and of
// half the entries so far in a large folder (steps of a fixed size would
// move the entries of a folder of 100,000 a hundred times).
constexpr size_t kListingGrowth = 1000;

// Folds A to Z only, so in a wildcard mask an accented letter matches just its own case.
char32_t asciiFold(char32_t c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

// "[...]" at mask[i] (i at the "["); sets matched and returns the index after "]",
// or -1 when the set is not closed (the "[" is then a literal).
qsizetype matchMaskSet(QStringView mask, qsizetype i, QChar c, bool &matched)
{
    qsizetype j = i + 1;
    bool negate = false;
    if (j < mask.size() && mask[j] == QLatin1Char('!')) {
        negate = true;
        ++j;
    }
    const char32_t ch = asciiFold(c.unicode());
    bool hit = false;
    bool first = true;
    for (; j < mask.size(); ++j) {
        // A "]" directly after "[" or "[!" is a member of the set and does not close it: "[]a]"
        // matches "]" and "a".
        if (mask[j] == QLatin1Char(']') && !first) {
            matched = hit != negate;
            return j + 1;
        }
        first = false;
        char32_t lo = asciiFold(mask[j].unicode());
        char32_t hi = lo;
        // A "-" right before the closing bracket is no range, so "[a-]" matches "a" and "-". Both
        // ends are folded like the character, so "[A-C]" takes "b" as well.
        if (j + 2 < mask.size() && mask[j + 1] == QLatin1Char('-') && mask[j + 2] != QLatin1Char(']')) {
            hi = asciiFold(mask[j + 2].unicode());
            j += 2;
        }
        if (ch >= lo && ch <= hi)
            hit = true;
    }
    return -1;
}

// The name of a host entry; false when the Windows grammar cannot carry it
// (a "\\", a control character, or bytes that are no text in the host's encoding).
bool decodeHostName(const char *raw, QString &name)
{
    const size_t length = std::strlen(raw);
    bool ascii = true;
    for (size_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(raw[i]);
        if (c >= 0x80)
            ascii = false;
        else if (c < 0x20 || c == 0x7f || c == '\\')
            ascii = false; // checked below on the decoded name
    }
    if (ascii) {
        name = QString::fromLatin1(raw, qsizetype(length));
        return true;
    }
    const QByteArray bytes(raw, qsizetype(length));
    name = QFile::decodeName(bytes);
    // Encoding the name again shows whether decoding lost bytes; such a file could not be opened
    // by its decoded name. The name stays filled in on failure, because ListFolder reports it in
    // Skipped.
    if (QFile::encodeName(name) != bytes)
        return false;
    for (QChar c : std::as_const(name))
        if (c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    return true;
}

bool hasWildcard(const QString &mask)
{
    return mask.contains(QLatin1Char('*')) || mask.contains(QLatin1Char('?')) || mask.contains(QLatin1Char('['));
}

// Fills rec from the entry name in the folder dirFd; false with errno set when it vanished.
bool readEntry(int dirFd, const char *name, const struct statx &parent, TMySearchRec &rec)
{
    struct statx st;
    // The entry's own status is read first, so that a link is seen as a link. AT_NO_AUTOMOUNT
    // keeps a mere listing from mounting anything.
    if (::statx(dirFd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_BASIC_STATS | STATX_BTIME, &st) != 0)
        return false;
    quint32 attr = 0;
    if (S_ISLNK(st.stx_mode)) {
        attr |= faReparsePoint;
        struct statx target;
        // A link to a file takes over the target's size, mode and times. A link whose target is a
        // folder or cannot be read is marked as a folder and keeps its own times.
        if (::statx(dirFd, name, AT_NO_AUTOMOUNT, STATX_BASIC_STATS | STATX_BTIME, &target) != 0 || S_ISDIR(target.stx_mode))
            attr |= faDirectory;
        else
            st = target;
    } else if (S_ISDIR(st.stx_mode)) {
        attr |= faDirectory;
        // The attributes mask tells whether the mount root flag is reported at all. Without it, a
        // device number that differs from the parent folder's marks a mount point.
        const bool mountRoot = (st.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT)
                                   ? (st.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0
                                   : (st.stx_dev_major != parent.stx_dev_major || st.stx_dev_minor != parent.stx_dev_minor);
        if (mountRoot)
            attr |= faReparsePoint;
    }
    if (!(attr & faDirectory))
        attr |= faArchive;
    if (!(st.stx_mode & S_IWUSR))
        attr |= faReadOnly;
    if (name[0] == '.')
        attr |= faHidden;
    rec.Attr = attr;
    // a link to a folder keeps its own status: its target's mode is not known here
    rec.Mode = S_ISLNK(st.stx_mode) ? 0 : st.stx_mode;
    rec.Size = (attr & faDirectory) ? 0 : qint64(st.stx_size);
    rec.ftLastWriteTime = listingNs(st.stx_mtime);
    // Not every file system records a creation time; the last write time then stands in for it.
    rec.ftCreationTime = (st.stx_mask & STATX_BTIME) ? listingNs(st.stx_btime) : rec.ftLastWriteTime;
    return true;
}

} // namespace

// Walks name and mask together and remembers only the last "*". With "abab" and "*ab", the first
// "ab" uses up the mask at n = 2, so the star takes one character, fails on "b", takes a second
// one, and the last "ab" matches.
bool MatchesFileMask(QStringView name, QStringView mask)
{
    qsizetype n = 0, m = 0;
    qsizetype starM = -1, starN = 0;
    while (n < name.size()) {
        if (m < mask.size()) {
            const QChar mc = mask[m];
            if (mc == QLatin1Char('*')) {
                starM = m++;
                starN = n;
                continue;
            }
            if (mc == QLatin1Char('?')) {
                ++m;
                ++n;
                continue;
            }
            if (mc == QLatin1Char('[')) {
                bool matched = false;
                const qsizetype next = matchMaskSet(mask, m, name[n], matched);
                // A closed set that does not match falls through to the retry at the last "*"; an
                // unclosed "[" is compared as a plain character.
                if (next >= 0) {
                    if (matched) {
                        m = next;
                        ++n;
                        continue;
                    }
                } else if (asciiFold(name[n].unicode()) == asciiFold(mc.unicode())) {
                    ++m;
                    ++n;
                    continue;
                }
            } else if (asciiFold(name[n].unicode()) == asciiFold(mc.unicode())) {
                ++m;
                ++n;
                continue;
            }
        }
        if (starM < 0)
            return false;
        m = starM + 1; // the last "*" takes one more character
        n = ++starN;
    }
    // Stars left at the end match nothing more, so "a" fits "a**".
    while (m < mask.size() && mask[m] == QLatin1Char('*'))
        ++m;
    return m == mask.size();
}

int ListingCodeOfErrno(int err)
{
    switch (err) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return kErrorPathNotFound;
    case EACCES:
    case EPERM:
        return kErrorAccessDenied;
    case EIO:
    case ENODEV:
    case ENXIO:
    case ENOMEDIUM:
        return kErrorNotReady;
    case ENETDOWN:
    case ENETUNREACH:
    case ENONET:
        return kErrorDevNotExist;
    case ENOTCONN:
    case ESTALE:
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ECONNABORTED:
    case ECONNRESET:
        return kErrorNetNameDeleted;
    default:
        // Passed on unchanged: ListingCodeMessage gives a number it has no text for to strerror.
        return err;
    }
}

QString ListingCodeMessage(int code)
{
    switch (code) {
    case kErrorFileNotFound:
        return QStringLiteral("The system cannot find the file specified.");
    case kErrorPathNotFound:
        return QStringLiteral("The system cannot find the path specified.");
    case kErrorAccessDenied:
        return QStringLiteral("Access is denied.");
    case kErrorNoMoreFiles:
        return QStringLiteral("There are no more files.");
    case kErrorNotReady:
        return QStringLiteral("The device is not ready.");
    case kErrorDevNotExist:
        return QStringLiteral("The specified network resource or device is no longer available.");
    case kErrorNetNameDeleted:
        return QStringLiteral("The specified network name is no longer available.");
    default:
        return QString::fromLocal8Bit(std::strerror(code));
    }
}

// Returns false only when the folder could not be opened, with the reason in Code. If reading
// breaks off later it still returns true with the entries so far, so a caller has to compare
// EndCode with kErrorNoMoreFiles to know that the listing is complete.
bool ListFolder(const QString &folder, const QString &mask, TFolderListing &out, ListingDetail detail)
{
    // Every field is reset, but the entries keep their memory: a walk lists
    // folder after folder into the same listing.
    out.Code = 0;
    out.EndCode = kErrorNoMoreFiles;
    out.Entries.clear();
    out.Skipped.clear();
    out.Device = out.Inode = 0;
    QString windowsFolder = folder;
    // Three characters are kept so that "C:\" does not lose its separator.
    while (windowsFolder.size() > 3 && windowsFolder.endsWith(QLatin1Char('\\')))
        windowsFolder.chop(1);
    const QString host = ToHostPath(windowsFolder);
    if (host.isEmpty()) {
        out.Code = kErrorPathNotFound;
        return false;
    }
    // With O_DIRECTORY, opening a plain file fails with ENOTDIR, which is reported as a path not
    // found.
    const int dirFd = ::open(QFile::encodeName(host).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) {
        out.Code = ListingCodeOfErrno(errno);
        return false;
    }
    struct statx self;
    if (::statx(dirFd, "", AT_EMPTY_PATH, STATX_BASIC_STATS, &self) != 0)
        std::memset(&self, 0, sizeof(self));
    // Major number in the upper half, minor in the lower: 8 and 1 give 0x800000001.
    out.Device = (quint64(self.stx_dev_major) << 32) | self.stx_dev_minor;
    out.Inode = self.stx_ino;

    // "*.*" has to be treated apart, since matched literally it would drop names without a dot.
    const bool all = mask.isEmpty() || mask == QLatin1String("*") || mask == QLatin1String("*.*");
    if (!all && !hasWildcard(mask)) {
        // One name: looked up directly, then by letter case ignored.
        const QByteArray raw = QFile::encodeName(mask);
        TMySearchRec rec;
        if (readEntry(dirFd, raw.constData(), self, rec)) {
            rec.Name = mask;
            out.Entries.push_back(std::move(rec));
            ::close(dirFd);
            return true;
        }
    }

    // On success the stream owns dirFd and closedir closes it; on failure it still has to be
    // closed here, after errno has been read.
    DIR *dir = ::fdopendir(dirFd);
    if (!dir) {
        out.Code = ListingCodeOfErrno(errno);
        ::close(dirFd);
        return false;
    }
    for (;;) {
        // readdir returns null both at the end and on an error. Only errno tells them apart, so it
        // is cleared before each call.
        errno = 0;
        const struct dirent *d = ::readdir(dir);
        if (!d) {
            if (errno != 0)
                out.EndCode = ListingCodeOfErrno(errno);
            break;
        }
        const char *raw = d->d_name;
        if (raw[0] == '.' && (raw[1] == 0 || (raw[1] == '.' && raw[2] == 0)))
            continue;
        QString name;
        // A name that cannot be carried is still held against the mask, so Skipped lists only
        // names the caller asked for.
        const bool carried = decodeHostName(raw, name);
        if (!all) {
            const bool hit = hasWildcard(mask) ? MatchesFileMask(name, mask)
                                               : name.compare(mask, Qt::CaseInsensitive) == 0;
            if (!hit)
                continue;
        }
        if (!carried) {
            out.Skipped << name;
            continue;
        }
        TMySearchRec rec;
        // The directory entry already tells the kind here, which saves a statx per file; size,
        // times and mode are not filled in. Links and entries of unknown type still go through
        // readEntry.
        if (detail == ListingDetail::Kinds && (d->d_type == DT_DIR || d->d_type == DT_REG)) {
            rec.Attr = (d->d_type == DT_DIR ? faDirectory : faArchive) | (raw[0] == '.' ? faHidden : 0);
        } else if (!readEntry(::dirfd(dir), raw, self, rec)) {
            if (errno == ENOENT)
                continue; // deleted while listed
            out.EndCode = ListingCodeOfErrno(errno);
            break;
        }
        rec.Name = std::move(name);
        // Starting from no memory, the capacities asked for are 1000, 2000, 3000 and then 4500.
        if (out.Entries.size() == out.Entries.capacity())
            out.Entries.reserve(out.Entries.capacity() + std::max(kListingGrowth, out.Entries.capacity() / 2));
        out.Entries.push_back(std::move(rec));
    }
    ::closedir(dir);
    return true;
}

// Looks the last name up in its parent folder, so the entry is described as a listing of the
// parent would show it, links and mount points included.
bool FindOwnEntry(const QString &path, TMySearchRec &rec, int &code)
{
    QString p = path;
    while (p.size() > 3 && p.endsWith(QLatin1Char('\\')))
        p.chop(1);
    const qsizetype cut = p.lastIndexOf(QLatin1Char('\\'));
    code = kErrorPathNotFound;
    if (cut < 0)
        return false;
    const QString host = ToHostPath(p);
    if (host.isEmpty())
        return false;
    // "/mnt/usb" is split into "/mnt" and "usb". For "/a" the last slash is at 0, and the minimum
    // of 1 keeps "/" as the parent.
    const QString parentHost = host == QLatin1String("/") ? host : host.left(qMax<qsizetype>(1, host.lastIndexOf(QLatin1Char('/'))));
    const QString name = host == QLatin1String("/") ? QStringLiteral(".") : host.mid(host.lastIndexOf(QLatin1Char('/')) + 1);
    const int dirFd = ::open(QFile::encodeName(parentHost).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) {
        code = ListingCodeOfErrno(errno);
        return false;
    }
    struct statx self;
    if (::statx(dirFd, "", AT_EMPTY_PATH, STATX_BASIC_STATS, &self) != 0)
        std::memset(&self, 0, sizeof(self));
    rec = TMySearchRec();
    const bool found = readEntry(dirFd, QFile::encodeName(name).constData(), self, rec);
    // Saved because close may change errno.
    const int err = errno;
    ::close(dirFd);
    if (!found) {
        // The parent was opened, so ENOENT means that just the last name is missing; the general
        // mapping would report a missing path.
        code = err == ENOENT ? kErrorFileNotFound : ListingCodeOfErrno(err);
        return false;
    }
    // The name is spelled as the caller wrote it, and is empty for a drive root such as "D:\".
    rec.Name = p.mid(cut + 1);
    code = 0;
    return true;
}

} // namespace platform
