// The stored texts of a task and the run queue from any bytes: every reader
// gets the same text, and what it reads is written back. The readers may
// refuse a text only with the program's own error (QKError and its kinds);
// any other exception, or a crash, is a fault.
#include "foundation/service/QueueText.h"
#include "foundation/stored/EventsHistory.h"
#include "foundation/stored/MissedRuns.h"
#include "foundation/stored/PlannedRuns.h"
#include "foundation/stored/ScheduleCode.h"
#include "foundation/stored/TaskTexts.h"
#include "foundation/stored/TimeTableTail.h"
#include "foundation/text/QKError.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {
template <class F>
void refusedOnlyByQKError(F &&read)
{
    try {
        read();
    } catch (const QKError &) {
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    refusedOnlyByQKError([&] {
        const TScheduleCode code = ParseScheduleCode(text);
        (void)PackScheduleCode(code, true);
        (void)PackScheduleCode(code, false);
    });
    refusedOnlyByQKError([&] { (void)PackScheduleItems(ParseScheduleItems(text)); });
    // planned runs: any schedule ends with a bounded list, any stored list
    // gives an anchor or none
    const TDateTime moment = 46098.5;
    refusedOnlyByQKError([&] {
        TMassTimeTable mass;
        CalcTable(mass, text, 0, moment);
        TMassTimeTable small = mass;
        CalcTable(small, text, 2, moment + 40);
        TMassTimeTable merged;
        if (!mass.isEmpty() || !small.isEmpty())
            CombineTimeTables(mass, small, merged, moment, 2);
    });
    refusedOnlyByQKError([&] {
        TMassTimeTable mass;
        ParseTimeTable(text, mass);
        (void)TimeTableText(mass);
        (void)ExpiredRunIndex(mass, moment);
        for (const char *code : {"{\"ByTime\":{\"ScheduleType\":3,\"NWeeks\":2,\"Groups\":[{\"Days\":\"2,6\","
                                 "\"Times\":[{\"EvType\":2,\"Time\":\"09:00\"}]}]}}",
                                 "{\"ByTime\":{\"ScheduleType\":4,\"NMonths\":5,\"NumDays\":\"31,last\","
                                 "\"Times\":[{\"EvType\":3,\"Interval\":\"7h\"}]}}"}) {
            TMassTimeTable runs = mass;
            CalcTable(runs, QString::fromLatin1(code), 0, moment);
        }
        ForgetExpired(mass, moment);
    });
    // a stored list that the tail reader takes (here in pieces of 7 bytes)
    // is one that TimeTableText writes again as it is
    {
        const QByteArray bytes = QByteArray("\xEF\xBB\xBF") + QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
        TTimeTableTailReader reader(moment);
        bool taken = true;
        qsizetype at = 0;
        for (qsizetype end = 0; taken && end < bytes.size();) {
            end = std::min(end + 7, bytes.size());
            taken = reader.Read(QByteArrayView(bytes).sliced(at, end - at), at, end == bytes.size());
            at = reader.KeepFrom();
        }
        if (taken) {
            TMassTimeTable mass;
            ParseTimeTable(QString::fromUtf8(bytes.mid(3)), mass);
            if (TimeTableText(mass).toUtf8() != bytes.mid(3) || mass.size() != reader.Result().allRuns)
                __builtin_trap();
        }
    }
    refusedOnlyByQKError([&] {
        (void)ReadLastDate_Event(text, 4);
        (void)WriteLastDate_Event(text, 4, moment);
    });
    for (int doArchive : {1, 2})
        refusedOnlyByQKError([&] { (void)PackArchiveSettings(doArchive, ParseArchiveSettings(doArchive, text)); });
    refusedOnlyByQKError([&] { (void)PackSyncRules(ParseSyncRules(text)); });
    refusedOnlyByQKError([&] { (void)PackCond(ParseCond(text)); });
    refusedOnlyByQKError([&] {
        bool isArray = false;
        (void)QueueToText(QueueFromText(text, isArray));
    });
    return 0;
}
