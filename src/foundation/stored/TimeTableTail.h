#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <array>

#include "foundation/stored/TimeTable.h"

// What a recomputation of planned runs needs from a long stored list: the
// runs behind the moment stay as they are, so only the first of them, the
// last of each ThisBackupType (the anchors of the schedules) and where
// their text ends are read; the runs from the first that lies ahead on are
// replaced.
struct TTimeTableTail {
    qsizetype pastRuns = 0; // the runs before the first that lies ahead
    qsizetype allRuns = 0;
    qsizetype pastEnd = 0;  // where the past runs' text ends in the stored bytes
    TMassTimeTable kept;    // the first past run and the last of each type, in list order
};

// Reads the stored bytes of a TimeTable (UTF-8 with a byte-order mark) as
// they come, for a recomputation at moment. Refuses the text unless it is
// exactly what TimeTableText writes for its runs (ASCII, a
// "DD.MM.YYYY hh:mm" date-time and plain numbers on every run): only then
// is the past part's text what the whole list would give again.
class TTimeTableTailReader {
public:
    explicit TTimeTableTailReader(TDateTime moment) : moment_(moment) {}
    // Reads the whole runs in held, the bytes from offset at on (beginning
    // where the last call stopped or before); last: held ends the text.
    // False when the text is refused.
    bool Read(QByteArrayView held, qsizetype at, bool last);
    // The bytes before this are not needed any more.
    qsizetype KeepFrom() const { return tail_.pastEnd; }
    // After the last Read: what was found.
    TTimeTableTail Result() const;

private:
    bool readRun(QByteArrayView run);

    TDateTime moment_;
    qsizetype pos_ = 0; // the next byte to read
    bool ahead_ = false;
    bool open_ = false; // a line between runs was read: a run must follow
    TTimeTableTail tail_;
    QByteArray first_;
    std::array<QByteArray, 256> lastOfType_;
    std::array<qsizetype, 256> lastIndex_{};
    char lastDate_[10] = {};
};

// The stored text of a recomputation that was made from tail.kept instead
// of the past runs (planned: its result): the text keeps its first keep
// bytes and continues with rest. False when planned does not begin with
// tail.kept unchanged (the past runs were dropped or reordered): the list
// must then be computed whole.
bool TimeTableTailText(const TTimeTableTail &tail, const TMassTimeTable &planned, qsizetype &keep, QByteArray &rest);
