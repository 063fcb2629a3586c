// The list of runs that wait for their pause.
#include "foundation/service/PostponedRuns.h"

#include <QThread>
#include <gtest/gtest.h>

TEST(PostponedRuns, OneEntryPerTaskUnderTheLock)
{
    ClearPostponed();
    AddToPostponed(7, 1, QStringLiteral("Documents"), 30, QStringLiteral("{\"EvType\": 4}"));
    AddToPostponed(8, 0, QStringLiteral("Group"), 1, QStringLiteral("{}"));
    // Task 7 comes a second time: its entry is replaced with the new name, pause and start
    // information and keeps its place ahead of task 8.
    AddToPostponed(7, 1, QStringLiteral("Documents 2"), 5, QStringLiteral("{\"EvType\": 4, \"x\": 1}"));
    TMassPostponed list = PostponedRuns();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].task_id, 7);
    EXPECT_EQ(list[0].task_name, QStringLiteral("Documents 2"));
    EXPECT_EQ(list[0].Ostalos_sec, 5);
    EXPECT_EQ(list[0].StartInfo, QStringLiteral("{\"EvType\": 4, \"x\": 1}"));
    EXPECT_EQ(list[1].TaskType, 0);

    // device events arrive from another thread while the main thread adds
    ClearPostponed();
    // The two threads use separate ids, 0 to 49 here and 100 to 149 below, so however their calls
    // mix, 50 + 50 = 100 entries must remain.
    QThread *watcher = QThread::create([] {
        for (int i = 0; i < 2000; ++i)
            AddToPostponed(i % 50, 1, QStringLiteral("w"), i, QString());
    });
    watcher->start();
    for (int i = 0; i < 2000; ++i)
        AddToPostponed(100 + i % 50, 1, QStringLiteral("m"), i, QString());
    // A QThread must have finished before it is deleted.
    watcher->wait();
    delete watcher;
    EXPECT_EQ(PostponedRuns().size(), 100);
    ClearPostponed();
    EXPECT_TRUE(PostponedRuns().isEmpty());
}
