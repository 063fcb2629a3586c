// Reading a stored list of planned runs for a recomputation: the bytes come
// in pieces, and those before KeepFrom may be gone by the next piece.
#include "foundation/stored/TimeTableTail.h"
#include "foundation/text/DateTime.h"
#include "foundation/text/TextLines.h"

#include "support/PlannedRun.h"

#include <gtest/gtest.h>

namespace {

// The whole bytes fed in pieces of the given size; each piece is held from
// the reader's KeepFrom on, as the compressed stream reader holds it.
bool ReadInPieces(const QByteArray &bytes, qsizetype piece, TDateTime moment, TTimeTableTail &tail)
{
    TTimeTableTailReader reader(moment);
    qsizetype at = 0;
    for (qsizetype end = std::min(piece, bytes.size());; end = std::min(end + piece, bytes.size())) {
        const bool last = end == bytes.size();
        if (!reader.Read(QByteArrayView(bytes).sliced(at, end - at), at, last))
            return false;
        if (last)
            break;
        at = reader.KeepFrom();
    }
    tail = reader.Result();
    return true;
}

QStringList Texts(const TMassTimeTable &runs)
{
    QStringList texts;
    for (const TTimeTable &r : runs)
        texts << TimeTableText({r});
    return texts;
}

} // namespace

TEST(TimeTableTail, PiecesOfAnySizeGiveThePastRunsAndTheAnchors)
{
    const TDateTime moment = EncodeDateTime(2026, 3, 17, 12, 0);
    TMassTimeTable runs;
    for (int i = 0; i < 60; ++i) {
        const TDateTime dt = moment - 2 + i / 24.0;
        runs << PlannedRun(dt, DayOfTheWeek(dt), 3, i < 48 ? QStringLiteral("x") : QString(), i % 7 == 0 ? 1 : 2);
    }
    runs[50].Started = QStringLiteral("-"); // forgotten, also when it lies ahead
    runs[47].Started.clear();               // not started but behind: still past
    const QByteArray bytes = kUtf8Bom + TimeTableText(runs).toUtf8();
    // the first run that lies ahead: hour 49 (48 is the moment itself)
    const QByteArray past = kUtf8Bom + TimeTableText(runs.mid(0, 49)).toUtf8();
    for (qsizetype piece : {1, 5, 97, 4096, 1 << 20}) {
        SCOPED_TRACE(piece);
        TTimeTableTail tail;
        ASSERT_TRUE(ReadInPieces(bytes, piece, moment, tail));
        EXPECT_EQ(tail.allRuns, 60);
        EXPECT_EQ(tail.pastRuns, 49);
        EXPECT_EQ(tail.pastEnd, past.size()); // before the line between runs
        // the first, the last full one (hour 42) and the last of type 2 (hour 48)
        EXPECT_EQ(Texts(tail.kept), Texts({runs[0], runs[42], runs[48]}));
    }
}

TEST(TimeTableTail, TextsNotWrittenThisWayAreRefused)
{
    const TDateTime moment = EncodeDateTime(2026, 3, 17, 12, 0);
    const QString text = TimeTableText({PlannedRun(moment - 1, 1, 2, QStringLiteral("x"), 1), PlannedRun(moment + 1, 3, 2)});
    const QList<std::pair<QString, QString>> edits = {
        {"Weekday=1", "Weekday=01"},   {"Weekday=1", "Weekday=+1"},         {"Weekday=1", "Weekday= 1"},
        {"EvType=2", "EvType=-0"},     {"EvType=2", "EvType=2147483648"},   {"ThisBackupType=1", "ThisBackupType=256"},
        {"16.03.2026 12:00", "16.03.2026 12:00:00"}, {"16.03.2026", "31.02.2026"}, {"12:00", "24:00"},
        {"16.03.2026", "16.03.0000"},  {"Started=x", "Started=\u00e9"},     {"Started=x", "Started=x\ry"},
        {"\r\n\r\ndt=", "\r\n\r\n\r\ndt="}, {"\r\n\r\ndt=", "\r\ndt="},     {"ThisBackupType=0\r\n", "ThisBackupType=0\r\n\r\n"},
        {"ThisBackupType=0\r\n", "ThisBackupType=0"}, {"dt=18", "Dt=18"},
    };
    TTimeTableTail tail;
    ASSERT_TRUE(ReadInPieces(kUtf8Bom + text.toUtf8(), 7, moment, tail));
    ASSERT_FALSE(ReadInPieces(text.toUtf8(), 7, moment, tail)); // no byte-order mark
    for (const auto &[from, to] : edits) {
        SCOPED_TRACE(to.toStdString());
        QString edited = text;
        ASSERT_TRUE(edited.contains(from));
        edited.replace(edited.lastIndexOf(from), from.size(), to);
        EXPECT_FALSE(ReadInPieces(kUtf8Bom + edited.toUtf8(), 7, moment, tail));
    }
}

// The new text keeps the past runs' text when the recomputation kept the
// runs it was given; otherwise the whole list must be computed.
TEST(TimeTableTail, TheNewTextFollowsThePastOrIsRefused)
{
    const TDateTime moment = EncodeDateTime(2026, 3, 17, 12, 0);
    TTimeTableTail tail;
    tail.pastRuns = 5;
    tail.pastEnd = 400;
    tail.kept = {PlannedRun(moment - 3, 6, 2, QStringLiteral("x"), 1), PlannedRun(moment - 1, 1, 2, QStringLiteral("y"), 2)};
    const TTimeTable ahead = PlannedRun(moment + 1, 3, 2, QString(), 1);
    qsizetype keep = 0;
    QByteArray rest;
    ASSERT_TRUE(TimeTableTailText(tail, tail.kept + TMassTimeTable{ahead}, keep, rest));
    EXPECT_EQ(keep, 400);
    EXPECT_EQ(rest, "\r\n" + TimeTableText({ahead}).toUtf8());
    ASSERT_TRUE(TimeTableTailText(tail, tail.kept, keep, rest));
    EXPECT_TRUE(rest.isEmpty());
    EXPECT_FALSE(TimeTableTailText(tail, {tail.kept[1], ahead}, keep, rest)); // the first run dropped
    TMassTimeTable marked = tail.kept;
    marked[1].ThisBackupType = 3;
    EXPECT_FALSE(TimeTableTailText(tail, marked, keep, rest));
    EXPECT_FALSE(TimeTableTailText(tail, {ahead}, keep, rest));

    tail.pastRuns = 0;
    tail.pastEnd = 3;
    tail.kept.clear();
    ASSERT_TRUE(TimeTableTailText(tail, {ahead}, keep, rest));
    EXPECT_EQ(keep, 3);
    EXPECT_EQ(rest, TimeTableText({ahead}).toUtf8());
}
