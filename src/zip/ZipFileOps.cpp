/*
 * File helpers that turn the program's path names into host paths and ask the system about them,
 * together with the opening of named streams and the writing of extracted files. The queries share
 * one stat helper, so a name that cannot be mapped looks the same as a missing file. An extraction
 * target runs through Create, writes to its stream, then Commit or Discard; its stream refers to
 * its writer and must go first.
 */
#include "zip/ZipFileOps.h"
#include "zip/ZipErrors.h"

#include "foundation/files/AtomicFileWriter.h"
#include "foundation/files/FolderOps.h"

#include "platform/DriveTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

QString host(const QString &name)
{
    return platform::ToHostPath(name);
}

// Follows symbolic links. False covers each failure, a refused lookup as much as a missing name,
// and st is then not to be read.
bool statOf(const QString &name, struct stat &st)
{
    const QString h = host(name);
    return !h.isEmpty() && ::stat(QFile::encodeName(h).constData(), &st) == 0;
}

} // namespace

bool FileExists(const QString &name)
{
    struct stat st;
    return statOf(name, st) && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const QString &name)
{
    struct stat st;
    return statOf(name, st) && S_ISDIR(st.st_mode);
}

// Success is judged by the error text alone, which stays empty when nothing went wrong.
bool ForceDirectories(const QString &name)
{
    QString error;
    MyForceDirectories(name, error);
    return error.isEmpty();
}

bool DeleteFile(const QString &name)
{
    const QString h = host(name);
    return !h.isEmpty() && QFile::remove(h);
}

QDateTime FileAge(const QString &name)
{
    struct stat st;
    if (!statOf(name, st))
        return {};
    // Nanoseconds are cut to milliseconds: 5 s and 250900000 ns give 5250.
    return QDateTime::fromMSecsSinceEpoch(qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000);
}

namespace {

// Read-only means that the owner's write bit is off, whoever runs the program; group and other
// bits do not count.
TTargetState targetStateOf(const struct stat &st)
{
    return {true, bool(S_ISDIR(st.st_mode)), !(st.st_mode & S_IWUSR)};
}

} // namespace

TTargetState TargetState(const QString &name)
{
    struct stat st;
    return statOf(name, st) ? targetStateOf(st) : TTargetState{};
}

// Looks up the leaf relative to the open folder descriptor. hostName is already a host path and
// does not pass through host().
TTargetState TargetState(AtomicWriterFolder &folder, const QString &hostName)
{
    QByteArray leaf;
    const int dirFd = folder.UseFolderOf(hostName, leaf);
    struct stat st;
    if (dirFd < 0 || ::fstatat(dirFd, leaf.constData(), &st, 0) != 0)
        return {};
    return targetStateOf(st);
}

// Searches the last path part only, so a dot in a folder name is not taken. "a.tar.gz" gives
// ".gz", and ".profile" counts wholly as extension.
QString ExtractFileExt(const QString &name)
{
    const QString file = ExtractFileName(name);
    const int dot = file.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : file.mid(dot);
}

// ext brings its own dot: "a.zip" loses 4 of its 5 characters and with ".exe" becomes "a.exe". A
// name without extension just gets ext appended.
QString ChangeFileExt(const QString &name, const QString &ext)
{
    return name.left(name.size() - ExtractFileExt(name).size()) + ext;
}

namespace {

// The result points into table, so the caller owns the list and must keep it while using the
// pointer. Null when root does not start with a letter and colon or the drive is not mapped.
const platform::DriveMapping *driveOf(const QString &root, QList<platform::DriveMapping> &table)
{
    table = platform::DriveMappings();
    if (root.size() < 2 || root.at(1) != QLatin1Char(':'))
        return nullptr;
    for (const platform::DriveMapping &m : table)
        if (m.letter == root.at(0).toUpper())
            return &m;
    return nullptr;
}

} // namespace

bool isDriveRemovable(const QString &root)
{
    QList<platform::DriveMapping> table;
    const platform::DriveMapping *m = driveOf(root, table);
    return m && (m->type == platform::DriveType::Removable || m->type == platform::DriveType::Optical);
}

QString GetVolumeLabel(const QString &root)
{
    QList<platform::DriveMapping> table;
    const platform::DriveMapping *m = driveOf(root, table);
    return m ? m->label.left(28) : QString();
}

// ---------------------------------------------------------------- files by name

std::unique_ptr<TLFNFileStream> TLFNFileStream::CreateFile(const QString &fileName, int bufferSize, bool flushOnClose,
                                                           TFileOpenMode mode)
{
    const QString host = platform::ToHostPath(fileName);
    int flags = O_CLOEXEC;
    switch (mode) {
    case fmOpenReadShareDenyWrite:
    case fmOpenReadShareDenyNone: flags |= O_RDONLY; break;
    case fmCreate: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
    // O_EXCL makes the open fail when the name already exists, where fmCreate would empty that
    // file.
    case fmCreateNew: flags |= O_RDWR | O_CREAT | O_EXCL; break;
    }
    // An empty host path skips the open, so errno means nothing then and the message below uses
    // its own reason.
    const int fd = host.isEmpty() ? -1 : ::open(QFile::encodeName(host).constData(), flags, 0666);
    if (fd < 0) {
        const QString reason = host.isEmpty() ? QStringLiteral("Unknown drive") : QString::fromLocal8Bit(std::strerror(errno));
        throw EFileOpenFailed(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, reason));
    }
    const bool writes = mode == fmCreate || mode == fmCreateNew;
    if (!writes)
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL); // archives are read front to back: a bigger read-ahead
    // Flushing on close is dropped for the read modes, which have nothing to flush.
    return std::unique_ptr<TLFNFileStream>(new TLFNFileStream(new THandleStream(fd), bufferSize, flushOnClose && writes));
}

// ---------------------------------------------------------------- TExtractTarget

namespace {

// The decoder's view of the writer: bytes go straight to the file, so the
// writer sees every failure as it happens.
class TWriterStream : public TStream {
public:
    explicit TWriterStream(AtomicFileWriter &writer) : writer_(writer) {}
    qint64 Read(void *, qint64) override { return 0; }
    qint64 Write(const void *buffer, qint64 count) override
    {
        // All or nothing: a failed write reports 0 bytes, which is how the decoder learns of it.
        return writer_.Write(buffer, count).isEmpty() ? count : 0;
    }
    qint64 Seek(qint64 offset, int origin) override
    {
        // Only the question for the current position is answered; real moves give -1, as the
        // output grows strictly front to back.
        return origin == soCurrent && offset == 0 ? writer_.BytesWritten() : -1;
    }

private:
    AtomicFileWriter &writer_;
};

} // namespace

TExtractTarget::TExtractTarget(AtomicWriterFolder *folder) : folder_(folder) {}

TExtractTarget::~TExtractTarget()
{
    Discard();
}

bool TExtractTarget::Create(const QString &finalName, bool targetExists)
{
    // Drops an unfinished earlier file, so one object can serve entry after entry.
    Discard();
    writer_ = std::make_unique<AtomicFileWriter>(finalName, folder_);
    // The writer stays after a failed open so that ErrorText can still give the reason; Stream()
    // is null then.
    if (!writer_->Open(targetExists).isEmpty())
        return false;
    stream_ = std::make_unique<TWriterStream>(*writer_);
    return true;
}

bool TExtractTarget::Commit(qint64 modifiedSecs, bool readOnly, bool sync)
{
    if (!writer_ || !writer_->IsOpen())
        return false;
    // the date and mode go on the open file: no write follows that would change them
    const int fd = writer_->Handle();
    if (modifiedSecs >= 0) {
        // The access time is left as it is; only the modification time is set, in whole seconds.
        const struct timespec times[2] = {{0, UTIME_OMIT}, {time_t(modifiedSecs), 0}};
        ::futimens(fd, times);
    }
    // Clears the three write bits, so 0644 becomes 0444. The open descriptor keeps its write
    // access.
    if (readOnly) {
        struct stat st;
        if (::fstat(fd, &st) == 0)
            ::fchmod(fd, st.st_mode & ~(S_IWUSR | S_IWGRP | S_IWOTH));
    }
    // Pointers handed out by Stream() end here, before the writer closes the file.
    stream_.reset();
    return writer_->Commit(sync).isEmpty();
}

// The destructor comes here even after a successful Commit, with writer_ still set, so Abort must
// leave a committed file alone. The writer is kept for ErrorText.
void TExtractTarget::Discard()
{
    stream_.reset();
    if (writer_)
        writer_->Abort();
}

QString TExtractTarget::ErrorText() const
{
    return writer_ ? writer_->ErrorText() : QString();
}
