// The full copies of a task beyond its limit, with the copies that depend on them.
#include "support/CatalogueFixture.h"

#include "catalogue/stores/ColumnLists.h"
#include "catalogue/stores/OldBackups.h"
#include "support/CatalogueBuilder.h"

// Checks which copies of a task exceed the number of full ones to keep. Full copies are ranked by
// creation date, the newest are kept, and each older one is listed followed by the copies whose
// Backup_id_full points at it. The count returned covers all full copies of the task, not just the
// surplus.
TEST_F(CatalogueTest, OldFullBackupsComeWithTheirDependentChains)
{
    auto cn = MakeTestCatalogue(dir_.file(QStringLiteral("full.tid")), CatalogueShape::Current);
    // Declared before the first ASSERT, so the destructor restores the lists even when the case
    // returns early.
    struct RestoreLists { // the column lists are the program's globals
        QString tasks = FieldListWithoutBLOB_Tasks, backups = FieldListWithoutBLOB_Backups, log = FieldListWithoutBLOB_Log;
        ~RestoreLists()
        {
            FieldListWithoutBLOB_Tasks = tasks;
            FieldListWithoutBLOB_Backups = backups;
            FieldListWithoutBLOB_Log = log;
        }
    } restoreLists;
    ASSERT_TRUE(GetFieldListWithoutBLOB_AllTables(cn.get()));
    const int task = AddTask(cn.get());
    const int other = AddTask(cn.get());
    // Created out of id order: the age is dtCreate's.
    auto backup = [&](int type, double created, int full = 0, int taskId = 0) {
        QVariantMap v{{QStringLiteral("ThisBackupType"), type}, {QStringLiteral("dtCreate"), created}};
        if (full)
            v[QStringLiteral("Backup_id_full")] = full;
        return AddBackup(cn.get(), taskId ? taskId : task, v);
    };
    const int f3 = backup(1, 45003);
    const int f1 = backup(1, 45001);
    const int d1a = backup(2, 45001.5, f1); // differential on the first full
    const int f2 = backup(1, 45002);
    const int i2a = backup(3, 45002.1, f2);
    const int i2b = backup(3, 45002.2, f2);
    backup(1, 45004);
    backup(1, 45005);
    // Its full copy does not exist, so it belongs to no chain and appears in no result.
    backup(2, 45005.5, 999);
    backup(1, 44000, 0, other); // another task's copy
    backup(1, 45000.5, 0, other);

    // With five full copies, keeping 2 lists the three oldest with their dependants, and keeping 4
    // lists only f1 and d1a.
    struct Case {
        int keep;
        QList<int> ids;
    } cases[] = {
        {2, {f1, d1a, f2, i2a, i2b, f3}},
        {4, {f1, d1a}},
        {5, {}},
        {9, {}},
    };
    for (const Case &c : cases) {
        int fullCount = -1;
        // The leftover 42 shows that the list is replaced, not appended to.
        TMassOldBackups ids{42};
        Enumerate_old_backups(cn.get(), task, c.keep, fullCount, ids);
        EXPECT_EQ(fullCount, 5);
        EXPECT_EQ(ids, c.ids) << c.keep;
    }
    int fullCount = -1;
    TMassOldBackups ids;
    // Keeping 0 would list any full copy found, so the empty result means the task has none.
    Enumerate_old_backups(cn.get(), 12345, 0, fullCount, ids);
    EXPECT_EQ(fullCount, 0);
    EXPECT_TRUE(ids.isEmpty());
}
