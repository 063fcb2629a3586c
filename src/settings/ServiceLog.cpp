/*
 * Builds the names and labels of the daily service logs and reads a log while it grows. Load and
 * Poll share one reader, readFrom, which retries a failed read and hands back raw bytes with the
 * file's size. Load sets the path and both counters and Poll moves them on, so Poll returns None
 * until a path has been loaded. Poll cuts its text just after a line break, which keeps a UTF-8
 * character from being split between two polls.
 */
#include "settings/ServiceLog.h"

#include "foundation/diagnostics/TraceLog.h"
#include "foundation/files/ServiceLogs.h"
#include "foundation/text/CommonStrings.h"
#include "foundation/text/DateTime.h"
#include "foundation/text/LDateTime.h"
#include "foundation/text/SizeText.h"
#include "foundation/text/Translate.h"
#include "platform/DriveTable.h"

#include <QFile>
#include <QThread>
#include <cmath>

QString LogFileName_ForDay(int day) { return ServiceLogPath(GetLogFileName_ForDay(day)); }

int TodayDayNumber() { return int(std::floor(NowDT())); }

QString ServiceLogDayLabel(int day, int today)
{
    QString label = LDateToStr(true, day);
    if (day == today)
        label += QStringLiteral(" (") + Tr(QStringLiteral("[621]Сегодня")) + QLatin1Char(')');
    return label + QStringLiteral(", ") + WeekDays_st[size_t(DayOfTheWeek(day) - 1)];
}

QString ServiceLogSizeText(qint64 size)
{
    QString word = FileSize_st;
    if (!word.isEmpty())
        word[0] = word[0].toUpper();
    return word + QStringLiteral(": ") + FormatSize(0, 0, true, size);
}

ServiceLogRetries &ServiceLogRetrySettings()
{
    static ServiceLogRetries retries;
    return retries;
}

bool TServiceLogFollower::readFrom(qint64 from, QByteArray &bytes, qint64 &size) const
{
    // The pauses block the calling thread: 5 tries of 200 ms wait at most 4 x 200 = 800 ms, as
    // none follows the last try.
    const ServiceLogRetries &retries = ServiceLogRetrySettings();
    for (int attempt = 1; attempt <= retries.tries; ++attempt) {
        QFile file(platform::ToHostPath(path_));
        if (file.open(QIODevice::ReadOnly)) {
            size = file.size();
            if (from > size)
                from = 0;  // the caller sees the shrink through size
            if (file.seek(from)) {
                bytes = file.readAll();
                // readAll cannot report a failure through its result, so the error state tells a
                // failed read from an empty one.
                if (file.error() == QFileDevice::NoError)
                    return true;
            }
        }
        if (attempt < retries.tries)
            QThread::msleep(ulong(retries.pauseMs));
    }
    return false;
}

bool TServiceLogFollower::Load(const QString &path, bool wholeLinesOnly, QString &text)
{
    path_ = path;
    wholeLinesOnly_ = wholeLinesOnly;
    offset_ = 0;
    size_ = 0;
    text.clear();
    QByteArray bytes;
    if (!readFrom(0, bytes, size_))
        return false;
    qsizetype take = bytes.size();
    if (wholeLinesOnly)
        take = bytes.lastIndexOf('\n') + 1;
    // For the bytes "ab\ncd" the last break is at 2, so 3 bytes are taken and "cd" waits; with no
    // break lastIndexOf gives -1 and nothing is taken.
    offset_ = take;
    size_ = bytes.size();
    text = QString::fromUtf8(bytes.constData(), take);
    return true;
}

TServiceLogFollower::Change TServiceLogFollower::Poll(QString &text)
{
    text.clear();
    if (path_.isEmpty())
        return Change::None;
    QByteArray bytes;
    qint64 size = 0;
    if (!readFrom(offset_, bytes, size))
        return Change::None;
    // The size is asked before the bytes are read, so a line written in between can carry offset_
    // past size_. Both are compared because below offset_ readFrom has started at 0, and its bytes
    // must not be appended.
    if (size < size_ || size < offset_) {
        TraceLog(QStringLiteral("Service log shrank, read again: ") + path_);
        const bool read = Load(path_, wholeLinesOnly_, text);
        return read ? Change::Reloaded : Change::None;
    }
    size_ = size;
    const qsizetype take = bytes.lastIndexOf('\n') + 1;
    if (take <= 0)
        return Change::None;
    offset_ += take;
    text = QString::fromUtf8(bytes.constData(), take);
    return Change::Appended;
}
