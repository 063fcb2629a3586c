/*
 * Checks the texts in which queued runs and their start information are stored, down to member
 * order and line breaks. Pack_StartInfoJSON builds the information for one run,
 * AddInGroupToStartInfo extends it, and QueueToText embeds it as an object in the queue's array.
 * QueueFromText goes the other way and reports through a flag whether the text was an array at
 * all, since an empty queue alone does not tell that. Most checks parse the written text again and
 * compare member names and values; a few compare the exact text.
 */
#include "foundation/service/QueueText.h"
#include "foundation/stored/JsonText.h"
#include "foundation/text/DateTime.h"
#include "foundation/text/QKError.h"
#include "foundation/text/TextLines.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

// Gives the names in the order in which the object iterates. The orders expected below are not
// alphabetical, so they hold only while TJSON keeps members as they were inserted or read.
QStringList memberNames(const TJSON &object)
{
    QStringList names;
    for (auto it = object.begin(); it != object.end(); ++it)
        names << FromJSONText(it.key());
    return names;
}

// Uses EXPECT because gtest's ASSERT macros work only in functions that return void. After a
// failed parse the test goes on with whatever v holds.
TJSON parsed(const QString &text)
{
    TJSON v;
    EXPECT_TRUE(ParseJSON(text, v)) << text.toStdString();
    return v;
}

} // namespace

TEST(TextLines, SplitAtAnyLineBreakAndJoinWithCrLf)
{
    // "\r\n" counts as one break, but "\n\r" as two, which gives two empty lines. A break at the
    // end of the text does not add a further empty line, while an empty line in the middle is
    // kept.
    struct Case {
        QString text;
        QStringList lines;
    } cases[] = {
        {QString(), {}},
        {QStringLiteral("a"), {QStringLiteral("a")}},
        {QStringLiteral("a\r\nb\r\n"), {QStringLiteral("a"), QStringLiteral("b")}},
        {QStringLiteral("a\rb\nc"), {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}},
        {QStringLiteral("a\r\n\r\nb"), {QStringLiteral("a"), QString(), QStringLiteral("b")}},
        {QStringLiteral("\n\r"), {QString(), QString()}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SplitTextLines(c.text), c.lines) << c.text.toStdString();
    // Each line gets its own CRLF, the last one too, so no lines give an empty text and not a lone
    // line break.
    EXPECT_EQ(JoinTextLines({QStringLiteral("a"), QString(), QStringLiteral("b")}), QStringLiteral("a\r\n\r\nb\r\n"));
    EXPECT_EQ(JoinTextLines({}), QString());
}

TEST(StartInfo, MembersInTheirOrderAndOnlyForTheirEvent)
{
    // The 59 seconds show that the planned time is cut to the minute and not rounded: the text
    // below says 13:04.
    const TDateTime planned = EncodeDateTime(2026, 3, 5, 13, 4, 59);
    struct Case {
        int evType;
        QStringList members;
    } cases[] = {
        {kEvUser, {"EvType", "EvType_text", "NeedCreateFull", "IsScheduleFull", "BackupComment"}},
        {kEvTime, {"EvType", "EvType_text", "NeedCreateFull", "IsScheduleFull", "BackupComment", "ByTime"}},
        {kEvInterval, {"EvType", "EvType_text", "NeedCreateFull", "IsScheduleFull", "BackupComment", "ByTime"}},
        {kEvDriveConnected,
         {"EvType", "EvType_text", "NeedCreateFull", "IsScheduleFull", "BackupComment", "EvType4_settings"}},
        {kEvCommandLine, {"EvType", "EvType_text", "NeedCreateFull", "IsScheduleFull", "BackupComment"}},
    };
    // The planned time and the drive name are passed for every event type, so it is the type alone
    // that decides whether ByTime or EvType4_settings appears.
    for (const Case &c : cases) {
        const TJSON info = parsed(Pack_StartInfoJSON(c.evType, QStringLiteral("[630]"), true, false,
                                                     QStringLiteral("note"), planned, QStringLiteral("USB")));
        EXPECT_EQ(memberNames(info), c.members) << c.evType;
        EXPECT_EQ(info["EvType"], c.evType);
    }

    // The whole text is compared here: CRLF breaks, four blanks per level, Cyrillic letters
    // written as they are, quotes escaped, and no line break after the last brace.
    EXPECT_EQ(Pack_StartInfoJSON(kEvInterval, QStringLiteral("[631] (Full)"), false, true, QStringLiteral("Комментарий \"1\""),
                                 planned, QString()),
              QStringLiteral("{\r\n"
                             "    \"EvType\": 3,\r\n"
                             "    \"EvType_text\": \"[631] (Full)\",\r\n"
                             "    \"NeedCreateFull\": false,\r\n"
                             "    \"IsScheduleFull\": true,\r\n"
                             "    \"BackupComment\": \"Комментарий \\\"1\\\"\",\r\n"
                             "    \"ByTime\": {\r\n"
                             "        \"PlannedDT\": \"05.03.2026 13:04\"\r\n"
                             "    }\r\n"
                             "}"));
    const TJSON drive = parsed(Pack_StartInfoJSON(kEvDriveConnected, QString(), false, false, QString(), 0,
                                                  QStringLiteral("BACKUP DISK")));
    EXPECT_EQ(drive["EvType4_settings"]["CONNECTED_DRIVE_VolumeName"], "BACKUP DISK");
}

TEST(StartInfo, GroupMembersAreAddedLast)
{
    const QString info = Pack_StartInfoJSON(kEvUser, QStringLiteral("[630]"), false, false, QString(), 0, QString());
    // The four numbers are the group id, the count of tasks, and the first and last task id, in
    // that order.
    const TJSON withGroup = parsed(AddInGroupToStartInfo(info, 7, 3, 11, 12));
    EXPECT_EQ(memberNames(withGroup).last(), QStringLiteral("InGroup"));
    EXPECT_EQ(memberNames(withGroup["InGroup"]),
              QStringList({"group_id", "TasksCount", "FirstTask_id", "LastTask_id"}));
    EXPECT_EQ(withGroup["InGroup"]["TasksCount"], 3);
    EXPECT_EQ(withGroup["InGroup"]["LastTask_id"], 12);
    // Text that is not JSON and valid JSON that is not an object are refused alike, because there
    // is no object to add the member to.
    EXPECT_THROW(AddInGroupToStartInfo(QStringLiteral("not json"), 7, 3, 11, 12), QKError);
    EXPECT_THROW(AddInGroupToStartInfo(QStringLiteral("[1]"), 7, 3, 11, 12), QKError);
}

TEST(QueueText, WrittenWithMemberOrderAndEmbeddedStartInfo)
{
    const QString info = Pack_StartInfoJSON(kEvUser, QStringLiteral("[630]"), true, false, QStringLiteral("c"), 0, QString());
    TMassQueue queue = {{5, QStringLiteral("Документы"), kQueueRunning, EncodeDateTime(2026, 1, 2, 3, 4, 5), info},
                        {6, QStringLiteral("Photos"), kQueueWaiting, EncodeDateTime(2026, 1, 2, 3, 4, 6), QString()}};
    const QString text = QueueToText(queue);
    // Two levels of four blanks: the array and the entry inside it.
    EXPECT_TRUE(text.contains(QLatin1String("\r\n        \"task_id\": 5,\r\n")));
    const TJSON array = parsed(text);
    ASSERT_TRUE(array.is_array());
    EXPECT_EQ(memberNames(array[0]), QStringList({"task_id", "TaskName", "State", "ins_date", "StartInfo"}));
    EXPECT_EQ(memberNames(array[1]), memberNames(array[0])) << "no start information: an empty object";
    // The second entry was queued with an empty StartInfo; it is written as {} so that each entry
    // has the same five members.
    EXPECT_EQ(array[1]["StartInfo"], TJSON::object());
    EXPECT_EQ(array[0]["ins_date"], "02.01.2026 03:04:05");
    EXPECT_TRUE(array[0]["StartInfo"].is_object());
    EXPECT_EQ(array[0]["StartInfo"]["BackupComment"], "c");

    bool isArray = false;
    const TMassQueue back = QueueFromText(text, isArray);
    EXPECT_TRUE(isArray);
    ASSERT_EQ(back.size(), 2);
    EXPECT_EQ(back[0].task_id, 5);
    EXPECT_EQ(back[0].task_name, QStringLiteral("Документы"));
    EXPECT_EQ(back[0].State, kQueueRunning);
    EXPECT_EQ(back[0].ins_date, queue[0].ins_date);
    // The information is indented deeper inside the queue, yet comes back exactly as
    // Pack_StartInfoJSON wrote it, so reading lays it out anew from the top level.
    EXPECT_EQ(back[0].StartInfo, info);
    // An empty StartInfo does not survive the round trip as such: it returns as "{}". Writing the
    // queue again still gives the same text, since both forms become an empty object.
    EXPECT_EQ(back[1].StartInfo, QStringLiteral("{}"));
    EXPECT_EQ(QueueToText(back), text);

    // No entries give an empty text and not "[]". QueueFromText matches this by taking an empty
    // text for a valid empty array.
    EXPECT_EQ(QueueToText({}), QString());
    // Start information that cannot be parsed stops the writing with an exception; the entry is
    // neither dropped nor written without it.
    queue[1].StartInfo = QStringLiteral("{broken");
    EXPECT_THROW(QueueToText(queue), QKError);
}

// The service's entries, read and written back, keep every member and value.
TEST(QueueText, EntriesOfTheServiceAreWrittenBackWithTheSameMembers)
{
    const QString service = QStringLiteral(
        "[{\"task_id\": 4, \"TaskName\": \"A\", \"State\": 1, \"ins_date\": \"01.02.2026 10:00:00\", \"StartInfo\": {}},"
        " {\"task_id\": 5, \"TaskName\": \"B\", \"State\": 0, \"ins_date\": \"01.02.2026 10:00:01\","
        " \"StartInfo\": {\"EvType\": 9, \"EvType_text\": \"[543]\", \"NeedCreateFull\": false, \"IsScheduleFull\": false,"
        " \"BackupComment\": \"\", \"InGroup\": {\"group_id\": 2, \"TasksCount\": 1, \"FirstTask_id\": 5, \"LastTask_id\": 5}}}]");
    bool isArray = false;
    // Compared as parsed values, because the service's text is on one line while QueueToText
    // indents its own.
    const TJSON written = parsed(QueueToText(QueueFromText(service, isArray)));
    EXPECT_TRUE(isArray);
    EXPECT_EQ(written, parsed(service));
    for (const TJSON &entry : written)
        EXPECT_EQ(memberNames(entry), QStringList({"task_id", "TaskName", "State", "ins_date", "StartInfo"}));
}

TEST(QueueText, ReadingToleratesMissingMembersAndRefusesNonArrays)
{
    bool isArray = false;
    const TMassQueue queue = QueueFromText(
        QStringLiteral("[{}, 7, {\"task_id\": 9999999999, \"State\": 300, \"TaskName\": 5, \"ins_date\": \"garbage\"},"
                       " {\"task_id\": 3, \"State\": 1, \"ins_date\": \"05.03.2026 13:04\"}]"),
        isArray);
    EXPECT_TRUE(isArray);
    ASSERT_EQ(queue.size(), 4);
    // The empty object, the bare number 7 and the entry with unusable values each keep their place
    // with the defaults: id -1, state 0, no name, no date. The id 9999999999 is too large for 32
    // bits and is not cut down to fit.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(queue[i].task_id, -1) << i;
        EXPECT_EQ(queue[i].State, 0) << i;
        EXPECT_EQ(queue[i].task_name, QString()) << i;
        EXPECT_EQ(queue[i].ins_date, 0) << i;
    }
    EXPECT_EQ(queue[3].task_id, 3);
    // A date without seconds is accepted and read as 13:04:00.
    EXPECT_EQ(queue[3].ins_date, EncodeDateTime(2026, 3, 5, 13, 4));

    // An object, plain text and an unfinished array. The flag is still true from the call above,
    // so the first pass also shows that a failed read resets it.
    for (const char *text : {"{\"task_id\": 1}", "not json", "[1,"}) {
        EXPECT_TRUE(QueueFromText(QLatin1String(text), isArray).isEmpty());
        EXPECT_FALSE(isArray) << text;
    }
    // A small text nested deep is refused before it costs memory.
    const QString deep = QStringLiteral("[{\"task_id\": 1, \"StartInfo\": ") + QString(20000, QLatin1Char('['))
                         + QString(20000, QLatin1Char(']')) + QStringLiteral("}]");
    EXPECT_TRUE(QueueFromText(deep, isArray).isEmpty());
    EXPECT_FALSE(isArray);
    EXPECT_THROW(AddInGroupToStartInfo(deep, 1, 2, 3, 4), QKError);
    // An id beyond 64 bits is no id, not -1 by wrapping round.
    const TMassQueue huge = QueueFromText(QStringLiteral("[{\"task_id\": 18446744073709551615, \"State\": 4294967297}]"), isArray);
    ASSERT_EQ(huge.size(), 1);
    EXPECT_EQ(huge[0].task_id, -1);
    // 4294967297 is 2^32 + 1, so cutting it to 32 bits would give state 1; the expected 0 shows
    // that it is refused.
    EXPECT_EQ(huge[0].State, 0);
    EXPECT_TRUE(QueueFromText(QString(), isArray).isEmpty());
    EXPECT_TRUE(isArray);
}

TEST(QueueText, BackupTypeSuffix)
{
    // Types 0 and 5, on either side of the four named ones, give no suffix. The others start with
    // a blank so that they can follow a text directly, as in "[631] (Full)".
    const char *expected[] = {"", " (Full)", " (Diff)", " (Inc)", " (Sync)", ""};
    for (int type = 0; type <= 5; ++type)
        EXPECT_EQ(GetBackupType_st(type), QLatin1String(expected[type])) << type;
}
