/*
 * Presents the volumes as one continuous range of bytes. open() opens each volume and notes in
 * starts_ the sum of the sizes before it, readData() turns the device position into a volume and
 * an offset inside it, and close() drops the files. Index k means the same volume in starts_ and
 * volumes_, so the two are filled and cleared together with total_.
 */
#include "restore/VolumeSetDevice.h"

#include <algorithm>

TVolumeSetDevice::TVolumeSetDevice(const QStringList &hostPaths) : paths_(hostPaths) {}

TVolumeSetDevice::~TVolumeSetDevice()
{
    close();
}

bool TVolumeSetDevice::open(OpenMode mode)
{
    if ((mode & WriteOnly) != 0) {
        setErrorString(QStringLiteral("The volumes of an archive are read only"));
        return false;
    }
    volumes_.clear();
    starts_.clear();
    total_ = 0;
    for (const QString &path : std::as_const(paths_)) {
        auto file = std::make_unique<QFile>(path);
        if (!file->open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
            setErrorString(QStringLiteral("Cannot open file \"%1\": %2").arg(path, file->errorString()));
            volumes_.clear();
            starts_.clear();
            total_ = 0;
            return false;
        }
        starts_.push_back(total_);
        total_ += file->size();
        volumes_.push_back(std::move(file));
    }
    return QIODevice::open(mode | Unbuffered);
}

void TVolumeSetDevice::close()
{
    if (isOpen())
        QIODevice::close();
    volumes_.clear();
    starts_.clear();
    total_ = 0;
}

qint64 TVolumeSetDevice::readData(char *data, qint64 maxSize)
{
    qint64 at = pos(), done = 0;
    // With volumes of 100 and 50 bytes starts_ is 0, 100: a read of 30 at 90 takes 10 bytes from
    // the first, then 20 from offset 0 of the second.
    while (done < maxSize && at < total_) {
        // The last volume that starts at or before the position.
        const size_t k = size_t(std::upper_bound(starts_.begin(), starts_.end(), at) - starts_.begin()) - 1;
        QFile &file = *volumes_[k];
        const qint64 offset = at - starts_[k];
        if (file.pos() != offset && !file.seek(offset)) {
            setErrorString(file.errorString());
            // Bytes already copied are still delivered; -1 means that nothing was read.
            return done > 0 ? done : -1;
        }
        const qint64 got = file.read(data + done, std::min(maxSize - done, file.size() - offset));
        if (got < 0) {
            setErrorString(file.errorString());
            return done > 0 ? done : -1;
        }
        if (got == 0)
            break; // the volume is shorter than when it was opened
        done += got;
        at += got;
    }
    return done;
}

qint64 TVolumeSetDevice::writeData(const char *, qint64)
{
    return -1;
}
