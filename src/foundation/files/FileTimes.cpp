/*
 * Reads and sets file times, converting between Unix time and TDateTime. FindEntry fills a record
 * from one statx call, and the GetFileDT functions pick a time from it, with 0 for a missing entry
 * or creation time. Setting by path and by open handle share lastWriteTimes.
 */
#include "foundation/files/FileTimes.h"

#include "foundation/text/ErrorContext.h"
#include "platform/DriveTable.h"

#include <QFile>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

qint64 timestampNs(const struct statx_timestamp &t) { return qint64(t.tv_sec) * 1000000000 + t.tv_nsec; }

} // namespace

bool FindEntry(const QString &hostPath, TSearchRec &rec)
{
    struct statx st;
    if (hostPath.isEmpty()
        || ::statx(AT_FDCWD, QFile::encodeName(hostPath).constData(), AT_SYMLINK_NOFOLLOW,
                   STATX_BASIC_STATS | STATX_BTIME, &st)
               != 0)
        return false;
    rec = TSearchRec();
    // Without a slash lastIndexOf gives -1, so the name starts at 0 and is the whole path.
    const qsizetype slash = hostPath.lastIndexOf(QLatin1Char('/'));
    rec.Name = hostPath.mid(slash + 1);
    rec.Size = qint64(st.stx_size);
    rec.IsDir = S_ISDIR(st.stx_mode);
    rec.IsSymLink = S_ISLNK(st.stx_mode);
    // Not every file system records a creation time; the returned mask tells whether stx_btime was
    // filled in.
    rec.HasCreationTime = (st.stx_mask & STATX_BTIME) != 0;
    rec.CreationTime = rec.HasCreationTime ? timestampNs(st.stx_btime) : 0;
    rec.LastWriteTime = timestampNs(st.stx_mtime);
    return true;
}

TDateTime FileTime_to_DateTime(qint64 utcNanoseconds)
{
    return FromQDateTime(QDateTime::fromMSecsSinceEpoch(utcNanoseconds / 1000000, Qt::UTC));
}

TDateTime GetFileDT_for_SearchRec(const TSearchRec &rec, int mode)
{
    if (mode == kFileDT_Creation)
        return rec.HasCreationTime ? FileTime_to_DateTime(rec.CreationTime) : 0;
    return FileTime_to_DateTime(rec.LastWriteTime);
}

TDateTime GetFileDT(const QString &path, int mode)
{
    try {
        TSearchRec rec;
        if (!FindEntry(platform::ToHostPath(path), rec))
            return 0;
        return GetFileDT_for_SearchRec(rec, mode);
    } catch (...) {
        // Adds the path and mode as context for whoever handles the exception, which is passed on
        // unchanged.
        SetHiddenText(QStringLiteral("GetFileDT: FileName=") + path + QStringLiteral(", mode=")
                      + QString::number(mode));
        throw;
    }
}

namespace {

// The times that set the last-write time (access time left alone).
void lastWriteTimes(qint64 ms, struct timespec times[2])
{
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    // Rounds the seconds down, because tv_nsec must not be negative. For -1500 ms the seconds are
    // -1 - 1 = -2 and the rest is (-500 + 1000) % 1000 = 500 ms, which together make -1.5 s.
    times[1].tv_sec = ms / 1000 - (ms % 1000 < 0 ? 1 : 0);
    times[1].tv_nsec = ((ms % 1000 + 1000) % 1000) * 1000000;
}

} // namespace

bool SetFileDT(const QString &path, int mode, TDateTime dt)
{
    // utimensat sets access and modification times only, so a request for the creation time is
    // refused.
    if (mode != kFileDT_LastWrite)
        return false;
    const QString host = platform::ToHostPath(path);
    if (host.isEmpty())
        return false;
    struct timespec times[2];
    lastWriteTimes(ToQDateTime(dt).toMSecsSinceEpoch(), times);
    // Flags of 0 follow a symbolic link and set its target's time, whereas FindEntry describes the
    // link itself.
    return ::utimensat(AT_FDCWD, QFile::encodeName(host).constData(), times, 0) == 0;
}

bool SetHandleLastWriteMs(int handle, qint64 epochMs)
{
    struct timespec times[2];
    lastWriteTimes(epochMs, times);
    return ::futimens(handle, times) == 0;
}
