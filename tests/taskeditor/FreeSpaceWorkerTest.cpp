#include "foundation/diagnostics/GlobalVariables.h"
#include "support/ConnectableShare.h"
#include "support/DrivesFromTable.h"
#include "support/QtPrinters.h"
#include "support/TempDir.h"
#include "support/TestInstallation.h"
#include "taskeditor/DestinationList.h"
#include "taskeditor/FreeSpacePeers.h"
#include "taskeditor/StoragePlaces.h"
#include "taskeditor/FreeSpaceWorker.h"
#include "taskeditor/TaskCatalogueFixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTest>

#include <gtest/gtest.h>

namespace {

qint64 measured(const TStoragePath &place)
{
    std::atomic<bool> cancel{false};
    return MeasureFreeSpace(place, cancel);
}

// Runs the event loop until the refresher has nothing left to do.
bool waitIdle(TFreeSpaceRefresher &r, int ms = 20000)
{
    QElapsedTimer t;
    t.start();
    while (r.IsRunning() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::processEvents();
    return !r.IsRunning();
}

} // namespace

TEST(FreeSpaceMeasure, LocalVolumesSharesAndKindsWithoutSpace)
{
    TestDir dir;
    DrivesFromTable drives(dir, QStringLiteral("D=@D|WORK|fixed"));
    const QString host = dir.file(QStringLiteral("D"));
    const char *const paths[] = {"D:\\", "D:\\missing\\deeper", "<WORK>:\\missing"};
    for (const char *path : paths) {
        HostFreeSpaceRange range(host);
        EXPECT_TRUE(range.Holds(measured(StoragePlace(QString::fromUtf8(path))))) << path;
    }
    EXPECT_EQ(measured(StoragePlace(QStringLiteral("Q:\\nowhere"))), -1);
    EXPECT_EQ(measured(StoragePlace(QStringLiteral("/dir"), ckFTP, QStringLiteral("@1;"))), -1);
    EXPECT_EQ(measured(StoragePlace(QStringLiteral("/dir"), ckSFTP, QStringLiteral("@1;"))), -1);

    // A share with credentials is connected first; a refused login gives -1.
    ConnectableShare share(QStringLiteral("spacesrv"), QStringLiteral("docs"), dir.file(QStringLiteral("D")),
                           QStringLiteral("bob"), QStringLiteral("pw"));
    const QString wrong = PackAccessParam(QStringLiteral("bob"), QStringLiteral("bad"));
    EXPECT_EQ(measured(StoragePlace(QStringLiteral("\\\\spacesrv\\docs\\"), ckLocal, wrong)), -1);
    const QString right = PackAccessParam(QStringLiteral("bob"), QStringLiteral("pw"));
    HostFreeSpaceRange range(host);
    EXPECT_TRUE(range.Holds(measured(StoragePlace(QStringLiteral("\\\\spacesrv\\docs\\"), ckLocal, right))));

    // A cancel while the share connects ends the wait at once.
    std::atomic<bool> cancel{true};
    bool cancelled = false;
    EXPECT_EQ(MeasureFreeSpace(StoragePlace(QStringLiteral("\\\\spacesrv\\docs"), ckLocal, right), cancel, &cancelled), -1);
    EXPECT_TRUE(cancelled);
    QCoreApplication::processEvents(); // the abandoned connector deletes itself
}

TEST(FreeSpaceMeasure, RemoteClientsGiveASizeOrNothing)
{
    TestDir dir;
    TestInstallation installation(dir);
    FreeSpacePeers peers;
    const QString why = peers.start(dir);
    ASSERT_TRUE(why.isEmpty()) << why.toStdString();

    EXPECT_EQ(measured(StoragePlace(QStringLiteral("/"), ckYandex, FreeSpacePeers::YandexAccess(QStringLiteral("good-token")))),
              FreeSpacePeers::kYandexFreeBytes);
    EXPECT_EQ(measured(StoragePlace(QStringLiteral("/"), ckYandex, FreeSpacePeers::YandexAccess(QStringLiteral("stale")))), -1);
    // Apache tells no quota: an error, so no size.
    EXPECT_EQ(measured(StoragePlace(QStringLiteral("/"), ckWebDAV, peers.ApacheAccess())), -1);
}

// FTP destinations name the fixture's saved connection.
class FreeSpaceRefresherTest : public taskfixtures::TaskCatalogueTest {
protected:
    TestDir drivesDir_;
    DrivesFromTable drives_{drivesDir_, QStringLiteral("D=@D|WORK|fixed;E=@E|DATA|fixed")};
    const QString ftp_ = QStringLiteral("@%1;").arg(taskfixtures::kFtpConnection);
};

TEST_F(FreeSpaceRefresherTest, MeasuresAllOrOneAndTellsTheRows)
{
    TDestinationList list;
    list.Load({StoragePlace(QStringLiteral("D:\\a")), StoragePlace(QStringLiteral("/f"), ckFTP, ftp_),
               StoragePlace(QStringLiteral("E:\\b"))});
    TFreeSpaceRefresher refresher(list);
    QList<int> rows;
    refresher.OnStored = [&](int i) { rows << i; };
    refresher.RefreshFreeDiskSpace_StartThread(-1);
    ASSERT_TRUE(waitIdle(refresher));
    EXPECT_EQ(rows, (QList<int>{0, 1, 2}));
    EXPECT_GT(list.at(0).FreeDiskSpace, 0);
    EXPECT_EQ(list.at(1).FreeDiskSpace, -1);
    EXPECT_GT(list.at(2).FreeDiskSpace, 0);

    rows.clear();
    const int added = list.Append(StoragePlace(QStringLiteral("D:\\c")));
    refresher.RefreshFreeDiskSpace_StartThread(added);
    ASSERT_TRUE(waitIdle(refresher));
    EXPECT_EQ(rows, (QList<int>{3}));
    EXPECT_GT(list.at(3).FreeDiskSpace, 0);
}

// Destinations that have space (on D: or E:) and ones that cannot have any
// (FTP, an unknown drive) are added, removed, moved and edited while workers
// measure: no value ever lands in a destination that cannot have one, and no
// call of the main thread waits for a worker: while a worker is held inside
// one measurement that only the server's end finishes, every change and
// request returns, and that same measurement is still held afterwards.
TEST_F(FreeSpaceRefresherTest, ChangesWhileMeasuringNeverMisplaceAValueNorBlock)
{
    SilentDavServer silent;
    ASSERT_TRUE(silent.start()) << silent.log().toStdString();
    TDestinationList list;
    TFreeSpaceRefresher refresher(list);
    auto *rng = QRandomGenerator::global();
    auto randomPlace = [&](int n) {
        switch (rng->bounded(4)) {
        case 0: return StoragePlace(QStringLiteral("D:\\d%1").arg(n));
        case 1: return StoragePlace(QStringLiteral("E:\\e%1").arg(n));
        case 2: return StoragePlace(QStringLiteral("/f%1").arg(n), ckFTP, ftp_);
        default: return StoragePlace(QStringLiteral("Q:\\q%1").arg(n));
        }
    };
    auto hasSpace = [](const TStorageItem &i) {
        return i.Data.TypePath == ckLocal && !i.Data.FullPath.startsWith(QLatin1Char('Q'));
    };
    bool misplaced = false;
    refresher.OnStored = [&](int i) { misplaced = misplaced || (!hasSpace(list.at(i)) && list.at(i).FreeDiskSpace != -1); };
    const auto randomChange = [&](int n) {
        const int count = list.count();
        switch (rng->bounded(5)) {
        case 0: refresher.RefreshFreeDiskSpace_StartThread(list.Append(randomPlace(n))); break;
        case 1:
            if (count > 1)
                list.Remove(rng->bounded(count));
            break;
        case 2:
            if (count > 0)
                list.MoveUp(rng->bounded(count));
            break;
        case 3:
            if (count > 0) {
                const int i = rng->bounded(count);
                list.Replace(i, randomPlace(n));
                refresher.RefreshFreeDiskSpace_StartThread(i);
            }
            break;
        default: refresher.RefreshFreeDiskSpace_StartThread(-1); break;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    };
    const auto expectValuesInPlace = [&] {
        for (const TStorageItem &i : list.items()) {
            if (hasSpace(i))
                EXPECT_GT(i.FreeDiskSpace, 0) << i.Data.FullPath.toStdString();
            else
                EXPECT_EQ(i.FreeDiskSpace, -1) << i.Data.FullPath.toStdString();
        }
    };

    for (int n = 0; n < 6; ++n)
        list.Append(randomPlace(n));
    refresher.RefreshFreeDiskSpace_StartThread(-1);
    for (int n = 6; n < 400; ++n)
        randomChange(n);
    ASSERT_TRUE(waitIdle(refresher));
    EXPECT_FALSE(misplaced);
    expectValuesInPlace();

    // The silent server's destination first: the next worker stays in it.
    list.Load({StoragePlace(QStringLiteral("/"), ckWebDAV, silent.Reference(cn_.get())), StoragePlace(QStringLiteral("D:\\held"))});
    refresher.RefreshFreeDiskSpace_StartThread(-1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return silent.accepted() == 1; }, 30000)) << silent.log().toStdString();
    for (int n = 400; n < 500; ++n)
        randomChange(n);
    EXPECT_TRUE(silent.holdsOne()) << "a call waited for the worker: " << silent.log().toStdString();
    EXPECT_TRUE(refresher.IsRunning());
    silent.stop(); // the held measurement fails, the pass starts again
    ASSERT_TRUE(waitIdle(refresher));
    EXPECT_FALSE(misplaced);
    expectValuesInPlace();
}

// Destroying the refresher while its worker is held in a measurement
// returns at once; the worker ends on its own when the measurement does,
// and its posts go nowhere.
TEST_F(FreeSpaceRefresherTest, ClosingCancelsWithoutWaiting)
{
    SilentDavServer silent;
    ASSERT_TRUE(silent.start()) << silent.log().toStdString();
    const QString savedTrace = GV.TraceLogFileName;
    GV.TraceLogFileName = drivesDir_.file(QStringLiteral("trace.log"));
    auto list = std::make_unique<TDestinationList>();
    list->Append(StoragePlace(QStringLiteral("/"), ckWebDAV, silent.Reference(cn_.get())));
    for (int n = 0; n < 50; ++n)
        list->Append(StoragePlace(QStringLiteral("D:\\d%1").arg(n)));
    auto refresher = std::make_unique<TFreeSpaceRefresher>(*list);
    refresher->RefreshFreeDiskSpace_StartThread(-1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return silent.accepted() == 1; }, 30000)) << silent.log().toStdString();
    refresher.reset();
    list.reset();
    EXPECT_TRUE(silent.holdsOne()) << "destroying waited for the worker: " << silent.log().toStdString();

    silent.stop();
    const auto ended = [&] { return drivesDir_.read(QStringLiteral("trace.log")).contains("TFreeDiskSpaceThread.Execute - end"); };
    EXPECT_TRUE(QTest::qWaitFor(ended, 60000));
    QCoreApplication::processEvents(); // the worker deletes itself
    GV.TraceLogFileName = savedTrace;
}
