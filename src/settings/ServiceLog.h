#pragma once
#include <QString>

// The service's daily logs as the service log window shows them.

// The log file of a day (a whole day number): the service-log folder +
// "\BackupService_" + year-month-day + ".log".
QString LogFileName_ForDay(int day);
// Today's day number.
int TodayDayNumber();
// The day's label: short date, " (Today)" for today, ", " + weekday name.
QString ServiceLogDayLabel(int day, int today);
// "File size: " + the size in an automatic unit without decimals.
QString ServiceLogSizeText(qint64 size);

// A log file that cannot be read (the service holds it) is tried again.
struct ServiceLogRetries {
    int tries = 5;
    int pauseMs = 200;
};
ServiceLogRetries &ServiceLogRetrySettings();

// Reads a log that its writer extends: the first read takes the whole file
// (up to its last whole line when following), later polls only the whole
// lines added since; a file that shrank is read again from its start.
class TServiceLogFollower {
public:
    enum class Change { None, Appended, Reloaded };

    // Starts over on the file and reads it (UTF-8). With wholeLinesOnly a
    // last line still being written is left for a later poll. False when
    // the file could not be read (text then holds nothing).
    bool Load(const QString &path, bool wholeLinesOnly, QString &text);
    // The whole lines added since the last read (Appended), or the whole
    // file when it shrank (Reloaded); None when nothing whole was added.
    Change Poll(QString &text);
    // The file's size at the last read.
    qint64 Size() const { return size_; }
    const QString &Path() const { return path_; }

private:
    bool readFrom(qint64 from, QByteArray &bytes, qint64 &size) const;
    QString path_;
    qint64 offset_ = 0;  // bytes taken so far (to the end of the last whole line)
    qint64 size_ = 0;
    bool wholeLinesOnly_ = true;
};
