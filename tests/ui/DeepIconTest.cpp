// The icon worker's queue and thread, and the program's small pictures.
#include "foundation/display/RunStatus.h"
#include "ui/DeepIcon.h"
#include "ui/ImgListSmall.h"

#include <QImage>
#include <QTest>
#include <atomic>
#include <gtest/gtest.h>

TEST(DeepIcon, QueueDeliversEachResolvedRequestOnceAndAgainWhenAskedAgain)
{
    // The thread is not started here: the test plays its part by hand with GetNextOrder and
    // SetResult, so the order of steps is fixed and the lookup function is not called.
    TDeepIconThread worker([](const QString &) { return 0; });
    worker.AddOrder(QStringLiteral("/a.lnk"), 1);
    worker.AddOrder(QStringLiteral("/b.exe"), 2);
    // An empty path means that no result is ready; both requests are still unresolved.
    EXPECT_TRUE(worker.GetResult().fullpath.isEmpty());

    QString path;
    qint64 ix = 0;
    ASSERT_TRUE(worker.GetNextOrder(path, ix));
    EXPECT_EQ(path, QStringLiteral("/a.lnk"));
    EXPECT_EQ(ix, 1);
    worker.SetResult(QStringLiteral("/b.exe"), 7); // matched by path, not by position
    const TDeepIcon got = worker.GetResult();
    EXPECT_EQ(got.fullpath, QStringLiteral("/b.exe"));
    EXPECT_EQ(got.ImageIndex, 7);
    EXPECT_EQ(got.ix, 2);
    // Delivery does not remove the request. It stays queued with its picture index but is marked
    // as handed over, so a second call finds nothing.
    EXPECT_TRUE(worker.GetResult().fullpath.isEmpty());

    // Asked again from another row: delivered again with that row.
    worker.AddOrder(QStringLiteral("/b.exe"), 9);
    // Asking again for a queued path adds no second entry: /a.lnk and /b.exe make 2. The known
    // picture is offered again at once, now with row 9.
    EXPECT_EQ(worker.QueuedCount(), 2);
    EXPECT_EQ(worker.GetResult().ix, 9);
    worker.DeleteOldElement();
    EXPECT_EQ(worker.QueuedCount(), 1);
    worker.SetResult(QStringLiteral("/gone"), 3); // no longer queued: nothing
    worker.ClearIcons();
    EXPECT_EQ(worker.QueuedCount(), 0);
}

TEST(DeepIcon, ThreadResolvesRequestsAndStopsWithinARound)
{
    // Counted on the worker's thread and read on the test's, hence atomic.
    std::atomic<int> lookups{0};
    TDeepIconThread worker([&](const QString &path) {
        ++lookups;
        return path.endsWith(QLatin1String(".exe")) ? 12 : 13;
    });
    worker.AddOrder(QStringLiteral("/x.exe"), 4);
    // Three rounds would give a running thread time to look the path up, so a count of 0 shows
    // that it waits for Start.
    QTest::qWait(3 * TDeepIconThread::kRoundMs);
    EXPECT_EQ(lookups, 0) << "created suspended";
    worker.Start();
    TDeepIcon got;
    // A result is handed out once, so the condition has to keep it in got; asking again after the
    // wait would find nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { got = worker.GetResult(); return !got.fullpath.isEmpty(); }, 5000));
    EXPECT_EQ(got.ImageIndex, 12);
    EXPECT_EQ(got.ix, 4);
    // The taken request leaves the queue in an idle round.
    EXPECT_TRUE(QTest::qWaitFor([&] { return worker.QueuedCount() == 0; }, 5000));

    QElapsedTimer timer;
    timer.start();
    worker.Stop();
    // Stop must return within a few rounds rather than wait for more work, and the thread has
    // ended by then.
    EXPECT_LT(timer.elapsed(), 5 * TDeepIconThread::kRoundMs);
    EXPECT_FALSE(worker.Running());
}

TEST(ImgListSmall, FixedIndicesHaveTheirOwnPictures)
{
    const TImgListSmall &list = ImgListSmall();
    EXPECT_EQ(list.Count(), SmallImage::Count);
    // True when the picture is 16 by 16 and at least one pixel is not fully transparent; a null
    // picture fails on its size.
    auto drawn = [&](int index) {
        const QImage img = list.Pixmap(index).toImage();
        if (img.size() != QSize(16, 16))
            return false;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                if (qAlpha(img.pixel(x, y)) != 0)
                    return true;
        return false;
    };
    for (int index : {0, 2, 3, 4, 5, 14, 17, 27, 28, 29, 44, 53, 54})
        EXPECT_TRUE(drawn(index)) << index;
    for (int status = 0; status <= 6; ++status)
        EXPECT_TRUE(drawn(GetImageForStatus(status))) << status;
    EXPECT_FALSE(drawn(40)); // no picture of its own: transparent
    // Two different answers: 40 is a valid index with an empty picture, while Count lies one past
    // the last index and gives a null one.
    EXPECT_TRUE(list.Pixmap(SmallImage::Count).isNull());
    // Pictures of different meanings differ.
    EXPECT_NE(list.Pixmap(SmallImage::Zip).toImage(), list.Pixmap(SmallImage::SevenZip).toImage());
}
