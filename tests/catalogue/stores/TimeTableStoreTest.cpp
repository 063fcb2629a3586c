// Planned runs stored compressed in Tasks.TimeTable, inflated by python3's
// zlib to the exact text, and read back.
#include "catalogue/engine/BlobText.h"
#include "catalogue/engine/RunSQLite.h"
#include "catalogue/engine/SQLiteConnection.h"
#include "catalogue/stores/TimeTableStore.h"

#include "support/CatalogueBuilder.h"
#include "support/TempDir.h"
#include "support/TestInstallation.h"

#include "support/PlannedRun.h"
#include "support/PythonZlib.h"

#include <gtest/gtest.h>

namespace {

class TimeTableStore : public ::testing::Test {
protected:
    void SetUp() override { cn_ = MakeTestCatalogue(dir_.file(QStringLiteral("VarnokBackup.tid")), CatalogueShape::Current); }

    std::unique_ptr<TSQLiteQuery> timeTable(int id)
    {
        std::unique_ptr<TSQLiteQuery> qr;
        RunSQLite(cn_.get(), QStringLiteral("SELECT TimeTable FROM Tasks WHERE id=%1").arg(id), true, qr, true, false);
        return qr;
    }

    TestDir dir_;
    TestInstallation installation_{dir_};
    std::unique_ptr<TSQLiteConnection> cn_;
};


} // namespace

TEST_F(TimeTableStore, PythonInflatesTheColumnToTheExactText)
{
    const int id = AddTask(cn_.get());
    const TMassTimeTable mass = {
        PlannedRun(EncodeDateTime(2025, 3, 5, 7, 30), 3, 2, QString(), 1),
        PlannedRun(EncodeDateTime(2025, 3, 6, 12, 0), 4, 3, QStringLiteral("06.03.2025 12:00:07"), 2),
    };
    SaveTimeTable(cn_.get(), id, mass);

    auto qr = timeTable(id);
    const QString blobFile = dir_.write(QStringLiteral("timetable.bin"), qr->Fields(0).AsBytes());
    int exitCode = -1;
    const QByteArray inflated = PythonInflate(blobFile, &exitCode);
    ASSERT_EQ(exitCode, 0);
    const QByteArray expected = QByteArray("\xEF\xBB\xBF"
                                           "dt=05.03.2025 07:30\r\nWeekday=3\r\nEvType=2\r\nStarted=\r\nThisBackupType=1\r\n"
                                           "\r\n"
                                           "dt=06.03.2025 12:00\r\nWeekday=4\r\nEvType=3\r\nStarted=06.03.2025 12:00:07\r\n"
                                           "ThisBackupType=2\r\n");
    EXPECT_EQ(inflated, expected);

    TMassTimeTable back;
    ParseTimeTable(BLOB_to_TEXT(*qr, QStringLiteral("TimeTable")), back);
    ASSERT_EQ(back.size(), 2);
    EXPECT_DOUBLE_EQ(back[1].dt, mass[1].dt);
    EXPECT_EQ(back[1].Started, mass[1].Started);
    EXPECT_EQ(back[1].ThisBackupType, 2);
}

TEST_F(TimeTableStore, EmptyTableIsNull)
{
    const int id = AddTask(cn_.get());
    SaveTimeTable(cn_.get(), id, {PlannedRun(45000, 1, 2)});
    EXPECT_FALSE(timeTable(id)->Fields(0).IsNull());
    SaveTimeTable(cn_.get(), id, {});
    auto qr = timeTable(id);
    EXPECT_TRUE(qr->Fields(0).IsNull());
    TMassTimeTable back{PlannedRun(1, 1, 2)};
    ParseTimeTable(BLOB_to_TEXT(*qr, QStringLiteral("TimeTable")), back);
    EXPECT_TRUE(back.isEmpty());
}
