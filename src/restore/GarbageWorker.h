#pragma once
#include <QString>
#include <QThread>
#include <atomic>

class QObject;
class TSQLiteConnection;

// The worker that deletes the objects recorded in the table Garbage: old
// backups on every storage kind, temporary files, shadow copies.

// Messages to the leftovers window (sent and waited for, but the last).
constexpr int MESS_Garbage_Processing = 1877; // WParam: row id
constexpr int MESS_Garbage_Processed = 1878;  // WParam: row id; LParam 1 done, 2 failed
constexpr int MESS_Garbage_END = 1879;        // posted when the thread ends

// The error of the row last reported with MESS_Garbage_Processed.
QString GarbageLastError();

// Works through "SELECT * FROM Garbage" + " WHERE " + where (all rows when
// where is empty or "all"), in the order the rows come. A row whose object
// is gone leaves the table; a failed one counts an attempt, and one that
// failed for the tenth time leaves the table too (reported as failed).
// Wnd (may be null) gets 1877 and 1878 for each row. Cancelled is polled
// between rows, while a share connects, inside folder walks and tool runs;
// a row cut short by it is not recorded.
void DeleteGarbageFromDisk(TSQLiteConnection *cn, const QString &where, QObject *Wnd, std::atomic<bool> &Cancelled);

// Limits of the worker; tests shorten them.
struct GarbageSettings {
    int maxAttempts = 10;       // the failure that gives a row up
    int maxNumberedVolumes = 300;
};
GarbageSettings &GarbageSettingsRef();

// DeleteGarbageFromDisk on a thread of its own; posts MESS_Garbage_END to
// Wnd when done.
class TDelGarbageThread : public QThread {
public:
    TDelGarbageThread(TSQLiteConnection *cn, QObject *Wnd, bool Suspended, const QString &usl);
    ~TDelGarbageThread() override;
    QObject *Wnd;
    QString usl;
    std::atomic<bool> NeedThreadCancel{false};
    std::atomic<bool> ThreadFinished{false};

protected:
    void run() override;

private:
    TSQLiteConnection *cn_;
};
