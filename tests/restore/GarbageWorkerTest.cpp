/*
 * Checks how leftovers recorded in the Garbage table are removed. Rows are put in with addRow,
 * DeleteGarbageFromDisk or a TDelGarbageThread works through the rows a condition selects, and the
 * tests compare the reports, the rows that remain and the files on disk. GarbageSink turns the
 * worker's messages into strings, so their order and content can be compared as one list. In these
 * tests a row disappears once its object is gone, gains an attempt when the deletion fails and
 * stays unchanged when the work is cancelled. The shadow-copy test puts a script in the tool's
 * place and reads its log.
 */
#include "DeletionFixture.h"

#include "catalogue/stores/Params.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/system/ExecAsUser.h"
#include "platform/WindowMessages.h"
#include "restore/GarbageWorker.h"

#include <QCoreApplication>
#include <QThread>

namespace {

// What the worker reports, as "1877:id", "1878:id:result:error" and "1879".
class GarbageSink : public MessageSink {
public:
    QStringList seen;
    std::function<void(int msg)> onReport;
    // Uses onMessage for the recording, so a test that wants to react must set onReport; replacing
    // onMessage would leave seen empty.
    GarbageSink()
    {
        onMessage = [this](const Message &m) {
            if (m.msg == MESS_Garbage_Processing)
                seen << QStringLiteral("1877:%1").arg(m.wParam);
            else if (m.msg == MESS_Garbage_Processed)
                seen << QStringLiteral("1878:%1:%2:").arg(m.wParam).arg(m.lParam) + GarbageLastError();
            else
                seen << QString::number(m.msg);
            // Called after the report has been added to seen, so a handler can tell from
            // seen.size() which report it is handling.
            if (onReport)
                onReport(m.msg);
        };
    }
};

class GarbageWorkerTest : public DeletionTest {
protected:
    // Attempts starts at 1 unless the test gives its own number, so one failed run leaves 2. The
    // path and type arguments win over the same keys in values.
    int addRow(const QString &path, int objectType, QVariantMap values = {})
    {
        values.insert(QStringLiteral("fullpath"), path);
        values.insert(QStringLiteral("ObjectType"), objectType);
        if (!values.contains(QStringLiteral("Attempts")))
            values.insert(QStringLiteral("Attempts"), 1);
        return AddGarbage(cn_.get(), values);
    }
    // where is "all" or an SQL condition such as "id=5". The work runs in the calling thread, so
    // the reports are in sink_.seen when this returns.
    void runAll(const QString &where = QStringLiteral("all"))
    {
        std::atomic<bool> cancel{false};
        DeleteGarbageFromDisk(cn_.get(), where, &sink_, cancel);
    }
    // A subquery that finds no row gives NULL, which ifnull turns into 'gone'; one call thus tells
    // both whether the row exists and its count.
    QString attemptsOf(int id) const
    {
        return cli(QStringLiteral("SELECT ifnull((SELECT Attempts FROM Garbage WHERE id=%1),'gone')").arg(id));
    }
    GarbageSink sink_;
};

TEST_F(GarbageWorkerTest, LocalRowsGoWhenTheirObjectsDo)
{
    makeFile(host(QStringLiteral("D:\\old\\a\\b.txt")));
    const QString folder = dir_.file(QStringLiteral("D/tmpfold"));
    QDir().mkpath(folder);
    // A split ZIP file loses its volumes up to the first gap.
    for (const char *name : {"set.zip", "set.z01", "set.z02", "set.z04"})
        makeFile(host(QStringLiteral("D:\\arch\\")) + QLatin1Char('/') + QLatin1String(name));
    const int tree = addRow(QStringLiteral("D:\\old"), 1);
    // Nothing was ever made at this path; on a disk that is present, a missing object counts as
    // deleted.
    const int gone = addRow(QStringLiteral("D:\\never\\was"), 2);
    const int split = addRow(QStringLiteral("D:\\arch\\set.zip"), 2);
    // A type other than the 1 and 2 used for folders and files: the row is dropped and reported
    // with result 1.
    const int unknown = addRow(QStringLiteral("D:\\whatever"), 7);

    runAll();
    for (int id : {tree, gone, split, unknown})
        EXPECT_EQ(attemptsOf(id), QStringLiteral("gone")) << id;
    EXPECT_FALSE(QFileInfo::exists(host(QStringLiteral("D:\\old"))));
    // The volumes are followed by number: z01 and z02 go, z03 is missing, so z04 is not reached.
    EXPECT_EQ(QDir(host(QStringLiteral("D:\\arch"))).entryList(QDir::Files), QStringList({"set.z04"}));
    // Two reports per row in the order the rows were added; nothing follows the last colon because
    // the error text is empty.
    EXPECT_EQ(sink_.seen, QStringList({QStringLiteral("1877:%1").arg(tree), QStringLiteral("1878:%1:1:").arg(tree),
                                       QStringLiteral("1877:%1").arg(gone), QStringLiteral("1878:%1:1:").arg(gone),
                                       QStringLiteral("1877:%1").arg(split), QStringLiteral("1878:%1:1:").arg(split),
                                       QStringLiteral("1877:%1").arg(unknown),
                                       QStringLiteral("1878:%1:1:").arg(unknown)}));
}

// A failure raises Attempts by one (3 to 4, 1 to 2), but a row already at 10 is deleted instead.
TEST_F(GarbageWorkerTest, FailuresCountUntilTheTenthGivesTheRowUp)
{
    dir_.removeTree(QStringLiteral("E")); // the disk is unplugged
    const int young = addRow(QStringLiteral("<USB>:\\old"), 1, {{"Attempts", 3}});
    const int tenth = addRow(QStringLiteral("<USB>:\\older"), 1, {{"Attempts", 10}});
    const int refused = addRow(QStringLiteral("D:\\"), 1); // the root of a disk is never deleted

    runAll();
    EXPECT_EQ(attemptsOf(young), QStringLiteral("4"));
    EXPECT_EQ(attemptsOf(tenth), QStringLiteral("gone"));
    EXPECT_EQ(attemptsOf(refused), QStringLiteral("2"));
    // Two reports for each of three rows, so the results stand at indexes 1, 3 and 5; ASSERT stops
    // the test before those are read from a shorter list.
    ASSERT_EQ(sink_.seen.size(), 6);
    EXPECT_TRUE(sink_.seen[1].startsWith(QStringLiteral("1878:%1:2:Диск \"").arg(young))) << sink_.seen[1].toStdString();
    EXPECT_TRUE(sink_.seen[3].startsWith(QStringLiteral("1878:%1:2:").arg(tenth))); // given up, reported failed
    EXPECT_TRUE(sink_.seen[5].contains(QStringLiteral("Refused to delete"))) << sink_.seen[5].toStdString();
    EXPECT_TRUE(QFileInfo::exists(dir_.file(QStringLiteral("D"))));
}

// Rows an older version left for its fixed temporary folders "restore" and
// "extracted" are dropped, once, and the folders (now perhaps the user's) stay.
TEST_F(GarbageWorkerTest, RowsOfTheFixedTemporaryFoldersAreDroppedAndTheFoldersKept)
{
    QString error;
    // The two fixed folders are recognised by their place under this setting.
    SetParam(QStringLiteral("TempFolder"), QStringLiteral("D:\\temp"), error);
    makeFile(host(QStringLiteral("D:\\temp\\restore\\mine.txt")));
    makeFile(host(QStringLiteral("D:\\temp\\extracted\\mine.txt")));
    // The suffix makes this a different name from the fixed "restore", so the folder is deleted
    // like an ordinary leftover.
    makeFile(host(QStringLiteral("D:\\temp\\restore-1a2b3c4d\\ours.txt")));
    // Recorded with a trailing backslash, and the next one without, so both spellings have to
    // match.
    const int restore = addRow(QStringLiteral("D:\\temp\\restore\\"), 1);
    const int extracted = addRow(QStringLiteral("D:\\temp\\extracted"), 1);
    const int ours = addRow(QStringLiteral("D:\\temp\\restore-1a2b3c4d"), 1);
    runAll();
    // The setting is dropped before the checks, because a failed ASSERT below would leave the test
    // early.
    ClearParams();
    for (int id : {restore, extracted, ours})
        EXPECT_EQ(attemptsOf(id), QStringLiteral("gone")) << id;
    EXPECT_TRUE(QFileInfo::exists(host(QStringLiteral("D:\\temp\\restore\\mine.txt"))));
    EXPECT_TRUE(QFileInfo::exists(host(QStringLiteral("D:\\temp\\extracted\\mine.txt"))));
    EXPECT_FALSE(QFileInfo::exists(host(QStringLiteral("D:\\temp\\restore-1a2b3c4d"))));
    QFile trace(GV.TraceLogFileName);
    ASSERT_TRUE(trace.open(QIODevice::ReadOnly));
    // One trace line for each kept folder and none for the deleted one.
    EXPECT_EQ(QString::fromUtf8(trace.readAll()).count(QStringLiteral("temporary folder is kept, its row dropped")), 2);
}

// The paths do not exist on a present disk, so without the cancel all three rows would go. The
// second and third keeping Attempts 4 shows that a cancel is counted neither as success nor as
// failure.
TEST_F(GarbageWorkerTest, CancelLeavesTheRowInProgressAndTheRestUncounted)
{
    const int first = addRow(QStringLiteral("D:\\never1"), 1);
    const int second = addRow(QStringLiteral("D:\\never2"), 1, {{"Attempts", 4}});
    const int third = addRow(QStringLiteral("D:\\never3"), 1, {{"Attempts", 4}});
    std::atomic<bool> cancel{false};
    sink_.onReport = [&](int msg) {
        // The third report is the second row's 1877, after the 1877 and 1878 of the first; no 1878
        // follows for the interrupted row.
        if (msg == MESS_Garbage_Processing && sink_.seen.size() == 3)
            cancel = true; // while the second row is in progress
    };
    DeleteGarbageFromDisk(cn_.get(), QStringLiteral("id IN (%1,%2,%3)").arg(first).arg(second).arg(third), &sink_, cancel);
    EXPECT_EQ(attemptsOf(first), QStringLiteral("gone"));
    EXPECT_EQ(attemptsOf(second), QStringLiteral("4"));
    EXPECT_EQ(attemptsOf(third), QStringLiteral("4"));
    EXPECT_EQ(sink_.seen.size(), 3);
}

TEST_F(GarbageWorkerTest, ThreadReportsToItsWindowAndEnds)
{
    const int row = addRow(QStringLiteral("D:\\nothing"), 1);
    TDelGarbageThread thread(cn_.get(), &sink_, false, QStringLiteral("id=%1").arg(row));
    // The worker's messages are served by this (the window's) thread.
    while (!sink_.seen.contains(QStringLiteral("1879")))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // The flag must already be set by the time the closing 1879 is served.
    EXPECT_TRUE(thread.ThreadFinished);
    EXPECT_EQ(sink_.seen, QStringList({QStringLiteral("1877:%1").arg(row), QStringLiteral("1878:%1:1:").arg(row),
                                       QStringLiteral("1879")}));
}

// The shadow-copy tool is a stand-in script at the tool's place: it knows
// one copy until "-ds=" deletes it.
class ShadowCopyTest : public GarbageWorkerTest {
protected:
    void SetUp() override
    {
        GarbageWorkerTest::SetUp();
        // Replaced for these tests only; TearDown puts the default timings back.
        ExecWaitTimingsRef() = {5, 50};
        tool_ = platform::ToHostPath(GetVShadowPathText());
    }
    void TearDown() override
    {
        ExecWaitTimingsRef() = ExecWaitTimings{};
        GarbageWorkerTest::TearDown();
    }
    // Defined further down, once Diagnostics.h has been included.
    static QString GetVShadowPathText();
    void installTool(const QString &script)
    {
        makeFile(tool_, script.toUtf8());
        // A newly written file has no execute permission, and without it the script could not be
        // started.
        QFile::setPermissions(tool_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QString tool_;
};

} // namespace

#include "foundation/diagnostics/Diagnostics.h"

namespace {

QString ShadowCopyTest::GetVShadowPathText() { return GetVShadowPath(); }

const QString kGuid = QStringLiteral("{6f1c2a47-1d2b-4c3e-9f00-0123456789ab}");

// The worker has to ask for the copy, delete it and ask again before the row may go; the script's
// log shows the order of the calls.
TEST_F(ShadowCopyTest, CopyIsQueriedDeletedAndCheckedAgain)
{
    const QString state = dir_.file(QStringLiteral("copies"));
    makeFile(state, kGuid.toUtf8());
    // The state file lists the copies that exist. "-s=" prints the id if the file contains it and
    // an error otherwise, "-ds=" empties the file, and each call first adds its argument to the
    // log. grep -F takes the id as plain text, not as a pattern.
    installTool(QStringLiteral("#!/bin/sh\n"
                               "echo \"$1\" >> '%1.log'\n"
                               "case \"$1\" in\n"
                               "  -s=*) id=${1#-s=}; if grep -qF \"$id\" '%1'; then echo \"* SNAPSHOT ID = $id\"; "
                               "else echo 'Error: VSS_E_OBJECT_NOT_FOUND'; fi;;\n"
                               "  -ds=*) : > '%1';;\n"
                               "esac\n")
                    .arg(state));
    const int row = addRow(dir_.file(QStringLiteral("shadow")), 1, {{"TypePath", 10}, {"AccessParam", kGuid}});
    // This value must be refused before the tool is started: the row gains an attempt, and the log
    // below holds only the calls for kGuid.
    const int bad = addRow(QStringLiteral("x"), 1, {{"TypePath", 10}, {"AccessParam", QStringLiteral("1;rm -rf /")}});
    runAll();
    EXPECT_EQ(attemptsOf(row), QStringLiteral("gone"));
    QFile log(state + QStringLiteral(".log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(log.readAll()), QStringLiteral("-s=%1\n-ds=%1\n-s=%1\n").arg(kGuid));
    EXPECT_EQ(attemptsOf(bad), QStringLiteral("2"));
    EXPECT_TRUE(sink_.seen.last().contains(QStringLiteral("not a GUID")));

    QFile::remove(tool_);
    const int missing = addRow(dir_.file(QStringLiteral("shadow")), 1, {{"TypePath", 10}, {"AccessParam", kGuid}});
    // Emptied so that index 1 is the result of the coming run and not one from the earlier rows.
    sink_.seen.clear();
    runAll(QStringLiteral("id=%1").arg(missing));
    // Without the tool the copy cannot be queried, so the row is reported as failed (2) and the
    // message names the program path, not the host path.
    EXPECT_EQ(sink_.seen.value(1), QStringLiteral("1878:%1:2:File \"%2\" not found").arg(missing).arg(GetVShadowPath()));
}

} // namespace
