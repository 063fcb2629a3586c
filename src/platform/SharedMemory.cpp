/*
 * Shares a zero-terminated UTF-16 text between processes through a POSIX shared memory object.
 * Names in the Windows style are first turned into host names, then open checks the owner, rights
 * and size of an existing object, while create makes a new one for this user alone. Both keep the
 * descriptor and the size, which readText and writeText need and close gives up. Reading and
 * writing go through the descriptor and first check that the object has not become smaller.
 */
#include "platform/SharedMemory.h"

#include <QCryptographicHash>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <QStringView>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace platform {

namespace {

// 16 hexadecimal digits carry 64 bits of the hash.
constexpr int kHashDigits = 16;
// Characters read per system call while the zero character is searched.
constexpr qint64 kReadChunkChars = 32 * 1024;

QString errnoText(int err)
{
    char buf[256];
    // This form of strerror_r may return a fixed text and leave buf untouched, so its result must
    // be used, not buf.
    return QString::fromLocal8Bit(strerror_r(err, buf, sizeof buf));
}

int windowsCode(int err)
{
    switch (err) {
    case ENOENT:
        return kErrorFileNotFound;
    case EACCES:
    case EPERM:
        return kErrorAccessDenied;
    case EEXIST:
        return kErrorAlreadyExists;
    default:
        // Other errors keep their errno value, so callers can get either kind of code.
        return err;
    }
}

SharedMemoryError failure(SharedMemoryError::Step step, int err)
{
    return {step, windowsCode(err), errnoText(err)};
}

QString userText(uid_t uid)
{
    const passwd *pw = ::getpwuid(uid);
    // An id without an account entry is shown as its number.
    return pw ? QString::fromLocal8Bit(pw->pw_name) : QString::number(uid);
}

QString groupText(gid_t gid)
{
    const group *gr = ::getgrgid(gid);
    return gr ? QString::fromLocal8Bit(gr->gr_name) : QString::number(gid);
}

// Why an object is not trusted, empty when it is: only an object of our
// user, the superuser or the service account, closed to others, open to its
// group only when that is the shared group, without further access entries.
QString refusedOwnership(int fd, const struct stat &st, const SharedMemoryAccess &access)
{
    // A negative serviceUid means that no service account is set; it must be tested before the
    // cast to uid_t, which is unsigned.
    const bool ownerOk = st.st_uid == ::geteuid() || st.st_uid == 0
                      || (access.serviceUid >= 0 && st.st_uid == uid_t(access.serviceUid));
    // Mode 0600 passes with any group and 0660 only with the shared group. Mode 0604 passes here
    // but fails the test for others below.
    const bool groupOk = (st.st_mode & 070) == 0 || (access.groupId >= 0 && st.st_gid == gid_t(access.groupId));
    // Asked with size 0, fgetxattr gives the length of the access list, or -1 when there is none.
    const bool aclFree = ::fgetxattr(fd, "system.posix_acl_access", nullptr, 0) <= 0;
    if (ownerOk && groupOk && (st.st_mode & 07) == 0 && aclFree)
        return {};
    QString owners = userText(::geteuid()) + QStringLiteral(", root");
    if (access.serviceUid >= 0)
        owners += QStringLiteral(", ") + userText(uid_t(access.serviceUid));
    return QStringLiteral("the shared object belongs to user %1 and group %2 with mode %3%4; it must belong to %5, "
                          "give no rights to others and none to its group unless that is %6")
        .arg(userText(st.st_uid), groupText(st.st_gid))
        .arg(st.st_mode & 0777, 3, 8, QLatin1Char('0'))
        .arg(aclFree ? QString() : QStringLiteral(" and an extended access list"), owners,
             access.groupId >= 0 ? QStringLiteral("the group ") + groupText(gid_t(access.groupId))
                                 : QStringLiteral("a shared group named in the settings"));
}

QByteArray hostName(const QString &name)
{
    return SharedMemoryHostName(name).toUtf8();
}

} // namespace

QString SharedMemoryHostName(const QString &name)
{
    QString rest = name;
    // At most one prefix is removed: "Global\Foo/Bar" becomes "/Foo\Bar".
    for (const QLatin1String prefix : {QLatin1String("Global\\"), QLatin1String("Local\\")}) {
        if (rest.startsWith(prefix, Qt::CaseInsensitive)) {
            rest.remove(0, prefix.size());
            break;
        }
    }
    // A slash is not allowed inside the host name, so it becomes a backslash.
    rest.replace(QLatin1Char('/'), QLatin1Char('\\'));
    QByteArray utf8 = rest.toUtf8();
    if (utf8.size() > NAME_MAX) {
        // Taken from the whole name, so that long names with the same beginning still differ.
        const QByteArray hash =
            QCryptographicHash::hash(utf8, QCryptographicHash::Sha256).toHex().left(kHashDigits);
        // With NAME_MAX at 255 this keeps 238 bytes; with "~" and 16 digits that makes 255 again.
        // The leading slash is not counted.
        qsizetype keep = NAME_MAX - 1 - kHashDigits;
        // utf8[keep] is the first byte to be cut off. If it continues a character, the cut moves
        // back to where that character starts.
        while (keep > 0 && (uchar(utf8[keep]) & 0xC0) == 0x80) // not inside a UTF-8 sequence
            --keep;
        utf8 = utf8.left(keep) + '~' + hash;
    }
    return QLatin1Char('/') + QString::fromUtf8(utf8);
}

SharedMemory::~SharedMemory() { close(); }

SharedMemoryError SharedMemory::open(const QString &name, qint64 maxSize, const SharedMemoryAccess &access)
{
    // Whatever was open is given up first, so after a failure the object is closed and does not
    // still show the old memory.
    close();
    const int fd = ::shm_open(hostName(name).constData(), O_RDWR | O_CLOEXEC, 0);
    if (fd < 0)
        return failure(SharedMemoryError::Open, errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        // Saved first, because close may change errno.
        const int err = errno;
        ::close(fd);
        return failure(SharedMemoryError::Open, err);
    }
    // Checked on the open descriptor, so the answer holds for the very object that will be read,
    // even if the name is given to another one meanwhile.
    if (const QString refused = refusedOwnership(fd, st, access); !refused.isEmpty()) {
        ::close(fd);
        return {SharedMemoryError::Open, kErrorAccessDenied, refused};
    }
    // Two bytes are one UTF-16 character, the least that can hold the closing zero.
    if (st.st_size < 2) {
        ::close(fd);
        return {SharedMemoryError::Map, EINVAL, QStringLiteral("the shared object is empty")};
    }
    if (st.st_size > maxSize) {
        ::close(fd);
        return {SharedMemoryError::Map, EFBIG,
                QStringLiteral("the shared object holds %1 bytes, more than the largest of %2").arg(st.st_size).arg(maxSize)};
    }
    // The descriptor is taken over only after all checks; until then each failure closes it
    // itself.
    fd_ = fd;
    size_ = st.st_size;
    return {};
}

SharedMemoryError SharedMemory::create(const QString &name, qint64 size)
{
    close();
    if (size < 2)
        return {SharedMemoryError::Open, EINVAL, QStringLiteral("a shared object needs at least 2 bytes")};
    const QByteArray host = hostName(name);
    // O_EXCL makes an existing name fail with kErrorAlreadyExists, so the object is certain to be
    // new.
    const int fd = ::shm_open(host.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return failure(SharedMemoryError::Open, errno);
    // The umask may only take rights away; set the mode exactly all the same.
    if (::fchmod(fd, 0600) != 0 || ::ftruncate(fd, size) != 0) {
        // The half-made object is closed and its name removed, so that a later try does not find
        // it in the way.
        const int err = errno;
        ::close(fd);
        ::shm_unlink(host.constData());
        return failure(SharedMemoryError::Open, err);
    }
    fd_ = fd;
    // A new object is filled with zeros, so readText gives an empty text until something is
    // written.
    size_ = size;
    return {};
}

bool SharedMemory::remove(const QString &name)
{
    // Takes away the name alone; processes that have the object open can go on using it.
    return ::shm_unlink(hostName(name).constData()) == 0;
}

void SharedMemory::close()
{
    if (fd_ >= 0)
        ::close(fd_);
    // Marks the object as closed, which makes a second close harmless, such as the one in the
    // destructor.
    fd_ = -1;
    size_ = 0;
}

QString SharedMemory::checkSize() const
{
    if (fd_ < 0)
        return QStringLiteral("the shared object is not open");
    struct stat st {};
    if (::fstat(fd_, &st) != 0)
        return errnoText(errno);
    // Growth is accepted, but the size noted at open or create stays the limit.
    if (st.st_size < size_)
        return QStringLiteral("the shared object shrank from %1 to %2 bytes").arg(size_).arg(st.st_size);
    return {};
}

QString SharedMemory::readText(QString &error) const
{
    // An empty result can also be a valid empty text, so callers must look at error to tell the
    // two apart.
    error = checkSize();
    if (!error.isEmpty())
        return {};
    // Read through the descriptor, never through a mapping: an object cut
    // short while it is read ends the read early instead of faulting.
    const qint64 capacity = size_ / 2;
    QString text;
    qint64 at = 0; // characters read so far
    while (at < capacity) {
        const qint64 chunk = qMin<qint64>(kReadChunkChars, capacity - at);
        // Grows with each chunk, so a short text in a large object does not need memory for the
        // whole object.
        text.resize(at + chunk);
        auto *dst = reinterpret_cast<char *>(text.data() + at);
        // Offsets count bytes and at counts characters, hence the factor of 2. A chunk of 32768
        // characters asks for 65536 bytes.
        const ssize_t got = ::pread(fd_, dst, size_t(chunk) * 2, off_t(at) * 2);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            error = errnoText(errno);
            return {};
        }
        if (got < chunk * 2) {
            error = checkSize();
            if (error.isEmpty()) // cut and grown again between the two looks
                error = QStringLiteral("the shared object shrank while it was read");
            return {};
        }
        // Searches just the new chunk, so the position found is relative to at.
        const qsizetype zero = QStringView(text).mid(at, chunk).indexOf(QChar(0));
        if (zero >= 0) {
            text.truncate(at + zero);
            return text;
        }
        at += chunk;
    }
    // Without a zero character the whole object is the text; an odd last byte is ignored, so 7
    // bytes give 3 characters.
    return text;
}

QString SharedMemory::writeText(const QString &text)
{
    QString error = checkSize();
    if (!error.isEmpty())
        return error;
    // The closing zero counts too: "abc" needs (3 + 1) * 2 = 8 bytes. Old characters behind it
    // stay in place, but readText stops at the zero.
    const qint64 needed = (qint64(text.size()) + 1) * 2;
    if (needed > size_)
        return QStringLiteral("the text needs %1 bytes, the shared object holds %2").arg(needed).arg(size_);
    // The text and its zero character in one write through the descriptor.
    const QByteArray bytes(reinterpret_cast<const char *>(text.utf16()), qsizetype(needed));
    qint64 done = 0;
    while (done < needed) {
        const ssize_t n = ::pwrite(fd_, bytes.constData() + done, size_t(needed - done), off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        // A write of 0 bytes is turned into EIO, as the loop would otherwise never end.
        if (n <= 0)
            return errnoText(n < 0 ? errno : EIO);
        done += n;
    }
    return {};
}

} // namespace platform
