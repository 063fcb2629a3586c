#include "zip/ZipFileOps.h"
#include "zip/ZipErrors.h"

#include "foundation/files/FolderOps.h"

#include "platform/DriveTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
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
    return QDateTime::fromMSecsSinceEpoch(qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000);
}

TTargetState TargetState(const QString &name)
{
    struct stat st;
    if (!statOf(name, st))
        return {};
    return {true, bool(S_ISDIR(st.st_mode)), !(st.st_mode & S_IWUSR)};
}

bool ClearReadOnly(const QString &name)
{
    struct stat st;
    return statOf(name, st) && ::chmod(QFile::encodeName(host(name)).constData(), st.st_mode | S_IWUSR) == 0;
}

QString ExtractFileExt(const QString &name)
{
    const QString file = ExtractFileName(name);
    const int dot = file.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : file.mid(dot);
}

QString ChangeFileExt(const QString &name, const QString &ext)
{
    return name.left(name.size() - ExtractFileExt(name).size()) + ext;
}

namespace {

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
    case fmCreateNew: flags |= O_RDWR | O_CREAT | O_EXCL; break;
    }
    const int fd = host.isEmpty() ? -1 : ::open(QFile::encodeName(host).constData(), flags, 0666);
    if (fd < 0) {
        const QString reason = host.isEmpty() ? QStringLiteral("Unknown drive") : QString::fromLocal8Bit(std::strerror(errno));
        throw EFileOpenFailed(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, reason));
    }
    const bool writes = mode == fmCreate || mode == fmCreateNew;
    return std::unique_ptr<TLFNFileStream>(new TLFNFileStream(new THandleStream(fd), bufferSize, flushOnClose && writes));
}

// ---------------------------------------------------------------- TExtractTarget

TExtractTarget::~TExtractTarget()
{
    Discard();
}

bool TExtractTarget::Create(const QString &finalName, int bufferSize, bool flushOnClose)
{
    Discard();
    const QString folder = ExtractFilePath(finalName);
    for (int attempt = 0; attempt < 8 && !stream_; ++attempt) {
        const QString temp = folder + QStringLiteral(".~vbz%1.tmp").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        try {
            stream_ = TLFNFileStream::CreateFile(temp, bufferSize, flushOnClose, fmCreateNew);
            tempHost_ = host(temp);
        } catch (const EFileOpenFailed &) {
            if (!DirectoryExists(folder))
                break;
        }
    }
    finalName_ = finalName;
    return stream_ != nullptr;
}

bool TExtractTarget::Commit(const QDateTime &modified, bool readOnly)
{
    if (!stream_)
        return false;
    stream_.reset(); // flushes and closes
    const QByteArray temp = QFile::encodeName(tempHost_);
    if (modified.isValid()) {
        const qint64 ms = modified.toMSecsSinceEpoch();
        const struct timespec times[2] = {{0, UTIME_OMIT}, {time_t(ms / 1000), long(ms % 1000) * 1000000}};
        ::utimensat(AT_FDCWD, temp.constData(), times, 0);
    }
    if (readOnly) {
        struct stat st;
        if (::stat(temp.constData(), &st) == 0)
            ::chmod(temp.constData(), st.st_mode & ~(S_IWUSR | S_IWGRP | S_IWOTH));
    }
    const QString target = host(finalName_);
    if (target.isEmpty() || ::rename(temp.constData(), QFile::encodeName(target).constData()) != 0) {
        Discard();
        return false;
    }
    tempHost_.clear();
    return true;
}

void TExtractTarget::Discard()
{
    stream_.reset();
    if (!tempHost_.isEmpty())
        QFile::remove(tempHost_);
    tempHost_.clear();
}
