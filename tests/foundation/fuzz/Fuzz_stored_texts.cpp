// The stored texts of a task and the run queue from any bytes: every reader
// gets the same text, and what it reads is written back. The readers may
// refuse a text only with the program's own error (QKError and its kinds);
// any other exception, or a crash, is a fault.
#include "foundation/service/QueueText.h"
#include "foundation/stored/ScheduleCode.h"
#include "foundation/stored/TaskTexts.h"
#include "foundation/text/QKError.h"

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
