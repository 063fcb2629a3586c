#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

// The text a second instance hands to the first: each argument after the
// program path, each followed by "#".
QString BuildHandOverText(const QStringList &arguments);

// What a hand-over text asks of the running instance.
struct HandOverCommands {
    bool needClose = false;  // the text "NeedClose" from the update program
    bool showProgram = false; // no arguments: show the window as from the tray
    bool minimize = false;   // "-minimize"
    bool quiet = false;      // "-q"
    QList<int> runTaskIds;   // "-run=" ids that are task ids, in order
    QStringList refusedIds;  // "-run=" ids that are none (not a whole number from 1 to 2^31-1)
};

// Pieces are compared exactly (case matters); "-run=" ids that are no task
// ids (not numbers, zero, negative or beyond int) are refused, never wrapped.
HandOverCommands ParseHandOverText(const QString &text, int cbData);

// The one hand-over taken from the superuser: "NeedClose" from the update
// program, which runs elevated for our user when it replaces the files.
bool HandOverAcceptedFromRoot(const QString &text);

// The hand-over text as the receiving side traces it: control characters
// (line breaks among them) shown as "?", and at most kHandOverTraceChars
// characters followed by the whole text's length.
constexpr int kHandOverTraceChars = 1000;
QString HandOverTraceText(const QString &text);

// How long a second start keeps trying to hand its text over while the
// first one, alive and holding the lock, is not listening or answering yet
// (both started at the same moment, on a busy machine), and how long in
// all it waits for a first copy that listens but keeps it waiting while
// its own start goes on (a catalogue to open, a question to the user).
struct HandOverTimings {
    int waitMs = 60000;
    int pauseMs = 50;
    int startWaitMs = 600000;
};
HandOverTimings &HandOverTimingSettings();

enum class HandOverResult {
    Delivered,  // the running copy took the text
    LockTaken,  // the running copy ended meanwhile: this start holds the lock now
    NoAnswer,   // nobody listened within the wait
};

// Sends the text to the window of the class, trying again until it is
// taken (the receiver answered 1) or the wait is over: waitMs without a
// copy that listens, startWaitMs in all. Between tries takeLock is asked to
// take the instance lock; when it does, this start goes on as the first copy.
HandOverResult HandOverToRunningCopy(const QString &windowClass, const QString &text,
                                     const std::function<bool()> &takeLock);
