/*
 * Turns the byte counts and percents reported by running transfers into gauge updates, and tests
 * the free space before data is written. The progress methods work out a percent and pass it to
 * show, which drops updates that come too soon after the last one. UpdateTransferProgress and
 * TotalPercentDone then answer whether the transfer may go on. The space test measures the nearest
 * existing folder, as the target may not have been made yet.
 */
#include "restore/RestoreProgress.h"

#include "foundation/files/NetShares.h"
#include "foundation/text/MessageFormat.h"
#include "foundation/text/SizeText.h"
#include "foundation/text/Translate.h"
#include "platform/DriveTable.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <cmath>
#include <limits>

int TransferPercent(qint64 done, qint64 total)
{
    if (total <= 0)
        return 100;
    // Floating point keeps the multiplication by 100 from overflowing qint64. 1 of 3 gives 33; 150
    // of 100 gives 150, since the result is not capped.
    const long double percent = std::trunc((long double)done / (long double)total * 100.0L);
    if (!std::isfinite((double)percent) || percent > std::numeric_limits<int>::max()
        || percent < std::numeric_limits<int>::min())
        return 100;
    return int(percent);
}

// Gives a reference, so assigning to it changes the interval for every TRestoreProgress; 0 lets
// each update through.
int &TRestoreProgress::UiIntervalMs()
{
    static int ms = 40;
    return ms;
}

namespace {
qint64 monotonicMs()
{
    // Starts at the first call, so early readings may be 0; that is why lastUiMs_ marks "nothing
    // shown yet" with -1.
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}
} // namespace

bool TRestoreProgress::due(bool force)
{
    const qint64 now = monotonicMs();
    if (!force && lastUiMs_ >= 0 && now - lastUiMs_ < UiIntervalMs())
        return false;
    // A dropped update leaves the time alone, so a steady stream of events still gets through once
    // per interval.
    lastUiMs_ = now;
    return true;
}

void TRestoreProgress::show(int percent, bool force)
{
    if (!due(force))
        return;
    if (SetGauge)
        SetGauge(percent);
    if (ProcessMessages)
        ProcessMessages();
}

bool TRestoreProgress::UpdateTransferProgress(int, qint64 count)
{
    // Taken before count is added, so that the first event of the operation brings up the gauge.
    const bool first = BytesBefore + BytesCurrent == 0;
    if (first) {
        if (ProcessMessages)
            ProcessMessages();
        if (ShowGauge)
            ShowGauge();
    }
    BytesCurrent += count;
    const qint64 done = BytesBefore + BytesCurrent;
    show(TransferPercent(done, BytesTotal), first || done >= BytesTotal);
    // Read after show has pumped messages, so a cancel set there stops the transfer at this same
    // event.
    return !IsCancelled();
}

void TRestoreProgress::CopyProgressRoutine(qint64 transferred, qint64 checkedSize)
{
    // transferred is the running total of the current file, not an increment, so BytesCurrent
    // stays untouched.
    const qint64 done = BytesBefore + transferred;
    const bool first = done == 0;
    if (first) {
        if (ProcessMessages)
            ProcessMessages();
        if (ShowGauge)
            ShowGauge();
    }
    show(TransferPercent(done, checkedSize), first || done >= checkedSize);
}

bool TRestoreProgress::TotalPercentDone(int percent)
{
    if (percent == 0) {
        if (ProcessMessages)
            ProcessMessages();
        if (ShowGauge)
            ShowGauge();
    }
    show(percent, percent == 0 || percent >= 100);
    return !IsCancelled();
}

bool TSftpProgressAdapter::operator()(qint64 done, qint64)
{
    // Totals of 100 and then 250 pass on 100 and then 150. Each file needs a new adapter, as last_
    // must start from 0.
    const qint64 moved = done - last_;
    last_ = done;
    return progress_.UpdateTransferProgress(tkSFTP, moved);
}

int RestoreLogColour(const QString &line)
{
    // Tested first, so a line holding both "Error:" and "Warning:" gets the error colour.
    if (line.contains(QStringLiteral("Error:")))
        return kRestoreLogErrorColour;
    if (line.contains(QStringLiteral("Warning:")) || line.contains(QStringLiteral("Info:")))
        return kRestoreLogNoteColour;
    return -1;
}

namespace {

// The disk of a path as a whole: "\\computer\share" or the drive ("D:").
QString diskOfPath(const QString &path)
{
    if (path.contains(QStringLiteral("\\\\"))) {
        QString computer, share, full;
        CompAndShare(path, computer, share, full);
        return QStringLiteral("\\\\") + computer + QLatin1Char('\\') + share;
    }
    return path.left(2);
}

QString parentOf(const QString &path)
{
    QString p = path;
    while (p.size() > 1 && (p.endsWith(QLatin1Char('\\')) || p.endsWith(QLatin1Char('/'))))
        p.chop(1);
    const qsizetype cut = qMax(p.lastIndexOf(QLatin1Char('\\')), p.lastIndexOf(QLatin1Char('/')));
    // "D:\a\b\" gives "D:\a" and then "D:"; a path with no separator left gives an empty text,
    // which ends the caller's walk.
    return cut <= 0 ? QString() : p.left(cut);
}

} // namespace

QString FreeSpaceProbePath(const QString &path)
{
    const QString disk = diskOfPath(path);
    // Climbs until a folder exists or only the disk is left.
    for (QString p = path; !p.isEmpty() && p.size() > disk.size(); p = parentOf(p)) {
        const QString host = platform::ToHostPath(p);
        if (!host.isEmpty() && QFileInfo(host).isDir())
            return p;
    }
    // A bare drive gets its backslash, "D:" becoming "D:\"; a share stays as it is.
    return disk.endsWith(QLatin1Char(':')) ? disk + QLatin1Char('\\') : disk;
}

QString CheckRestoreFreeSpace(const QString &path, int wording, qint64 required, bool cancelled)
{
    const qint64 free = GetFreeDiskSize(FreeSpaceProbePath(path));
    // A negative size means that the free space could not be read, and this does not hold the
    // restore up.
    if (free < 0 || free >= required || cancelled)
        return QString();
    const QString first = wording == 2
                              ? Format(QStringLiteral("Not enough free disk space in the temporary folder \"%s\""), path)
                              : Format(QStringLiteral("Not enough free disk space to restore data to \"%s\""), path);
    return first + QStringLiteral(". ")
           + Format(Tr(QStringLiteral("[517]Сейчас свободно: %s, а требуется: %s")), FormatSize(0, 2, true, free),
                    FormatSize(0, 2, true, required));
}
