#include "platform/SharedMemory.h"

#include <QCryptographicHash>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr int kHashDigits = 16;

QString errnoText(int err)
{
    char buf[256];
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
        return err;
    }
}

SharedMemoryError failure(SharedMemoryError::Step step, int err)
{
    return {step, windowsCode(err), errnoText(err)};
}

QByteArray hostName(const QString &name)
{
    return SharedMemoryHostName(name).toUtf8();
}

} // namespace

QString SharedMemoryHostName(const QString &name)
{
    QString rest = name;
    for (const QLatin1String prefix : {QLatin1String("Global\\"), QLatin1String("Local\\")}) {
        if (rest.startsWith(prefix, Qt::CaseInsensitive)) {
            rest.remove(0, prefix.size());
            break;
        }
    }
    rest.replace(QLatin1Char('/'), QLatin1Char('\\'));
    QByteArray utf8 = rest.toUtf8();
    if (utf8.size() > NAME_MAX) {
        const QByteArray hash =
            QCryptographicHash::hash(utf8, QCryptographicHash::Sha256).toHex().left(kHashDigits);
        qsizetype keep = NAME_MAX - 1 - kHashDigits;
        while (keep > 0 && (uchar(utf8[keep]) & 0xC0) == 0x80) // not inside a UTF-8 sequence
            --keep;
        utf8 = utf8.left(keep) + '~' + hash;
    }
    return QLatin1Char('/') + QString::fromUtf8(utf8);
}

SharedMemory::~SharedMemory() { close(); }

SharedMemoryError SharedMemory::open(const QString &name)
{
    close();
    const int fd = ::shm_open(hostName(name).constData(), O_RDWR | O_CLOEXEC, 0);
    if (fd < 0)
        return failure(SharedMemoryError::Open, errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        return failure(SharedMemoryError::Open, err);
    }
    // Only an object of our own user, closed to everybody else, is trusted.
    if (st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
        ::close(fd);
        return {SharedMemoryError::Open, kErrorAccessDenied,
                QStringLiteral("the shared object belongs to user %1 with mode %2, expected user %3 and mode 600")
                    .arg(st.st_uid)
                    .arg(st.st_mode & 0777, 3, 8, QLatin1Char('0'))
                    .arg(::geteuid())};
    }
    if (st.st_size < 2) {
        ::close(fd);
        return {SharedMemoryError::Map, EINVAL, QStringLiteral("the shared object is empty")};
    }
    void *data = ::mmap(nullptr, size_t(st.st_size), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (data == MAP_FAILED) {
        const int err = errno;
        ::close(fd);
        return failure(SharedMemoryError::Map, err);
    }
    fd_ = fd;
    data_ = data;
    size_ = st.st_size;
    return {};
}

SharedMemoryError SharedMemory::create(const QString &name, qint64 size)
{
    close();
    if (size < 2)
        return {SharedMemoryError::Open, EINVAL, QStringLiteral("a shared object needs at least 2 bytes")};
    const QByteArray host = hostName(name);
    const int fd = ::shm_open(host.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return failure(SharedMemoryError::Open, errno);
    // The umask may only take rights away; set the mode exactly all the same.
    if (::fchmod(fd, 0600) != 0 || ::ftruncate(fd, size) != 0) {
        const int err = errno;
        ::close(fd);
        ::shm_unlink(host.constData());
        return failure(SharedMemoryError::Open, err);
    }
    void *data = ::mmap(nullptr, size_t(size), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (data == MAP_FAILED) {
        const int err = errno;
        ::close(fd);
        ::shm_unlink(host.constData());
        return failure(SharedMemoryError::Map, err);
    }
    fd_ = fd;
    data_ = data;
    size_ = size;
    return {};
}

bool SharedMemory::remove(const QString &name)
{
    return ::shm_unlink(hostName(name).constData()) == 0;
}

void SharedMemory::close()
{
    if (data_)
        ::munmap(data_, size_t(size_));
    if (fd_ >= 0)
        ::close(fd_);
    data_ = nullptr;
    fd_ = -1;
    size_ = 0;
}

QString SharedMemory::checkSize() const
{
    if (!data_)
        return QStringLiteral("the shared object is not open");
    struct stat st {};
    if (::fstat(fd_, &st) != 0)
        return errnoText(errno);
    if (st.st_size < size_)
        return QStringLiteral("the shared object shrank from %1 to %2 bytes").arg(size_).arg(st.st_size);
    return {};
}

QString SharedMemory::readText(QString &error) const
{
    error = checkSize();
    if (!error.isEmpty())
        return {};
    const auto *chars = static_cast<const char16_t *>(data_);
    const qsizetype capacity = size_ / 2;
    // The terminator is searched within the object only.
    qsizetype length = 0;
    while (length < capacity && chars[length] != 0)
        ++length;
    return QString(reinterpret_cast<const QChar *>(chars), length);
}

QString SharedMemory::writeText(const QString &text)
{
    QString error = checkSize();
    if (!error.isEmpty())
        return error;
    const qint64 needed = (qint64(text.size()) + 1) * 2;
    if (needed > size_)
        return QStringLiteral("the text needs %1 bytes, the shared object holds %2").arg(needed).arg(size_);
    auto *chars = static_cast<char16_t *>(data_);
    std::memcpy(chars, text.utf16(), size_t(text.size()) * 2);
    chars[text.size()] = 0;
    return {};
}

} // namespace platform
