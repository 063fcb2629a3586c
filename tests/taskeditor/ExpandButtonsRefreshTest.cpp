// The expand-button refresh on real folders: which collapsed folders get a
// button, results for nodes that are gone, and stopping before the next folder.
#include "support/DrivesFromTable.h"
#include "support/TempDir.h"
#include "taskeditor/ExpandButtonsRefresh.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// Stands in for the window that receives the worker's results. It keeps the node numbers in order
// of arrival, so a test can compare both which nodes were reported and how many.
class ExpandResults : public QObject {
public:
    QList<int> nodes;
    bool event(QEvent *e) override
    {
        // Other events go on to QObject, since the cast below is valid for this event type alone.
        if (e->type() != TExpandButtonsEvent::kType)
            return QObject::event(e);
        nodes << static_cast<TExpandButtonsEvent *>(e)->Node;
        return true;
    }
};

} // namespace

TEST(ExpandButtonsRefresh, MarksFoldersWithChildrenAndDropsStaleResults)
{
    TestDir dir;
    DrivesFromTable drives(dir, QStringLiteral("D=@D|WORK|fixed"));
    QDir().mkpath(dir.file(QStringLiteral("D/top/withSub/sub")));
    QDir().mkpath(dir.file(QStringLiteral("D/top/onlyFiles")));
    QDir().mkpath(dir.file(QStringLiteral("D/top/empty")));
    QFile f(dir.file(QStringLiteral("D/top/onlyFiles/a.txt")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();

    TSourceTree tree;
    const int top = tree.AddNode(TSourceTree::kNoNode, TSourceTree::NewObject("top", QString("D:\\top"), otFolder, false));
    for (const char *name : {"withSub", "onlyFiles", "empty"})
        tree.AddNode(top, TSourceTree::NewObject(QString::fromLatin1(name), QStringLiteral("D:\\top\\") + QString::fromLatin1(name),
                                                 otFolder, false));
    tree.AddNode(top, TSourceTree::NewObject("file", QString("D:\\top\\onlyFiles\\a.txt"), otFile, false));
    // The predicate is true for the top node alone, so its direct children are looked at: three
    // folders go into the work and the file is left out.
    const auto work = TRefreshExpandButtonsThread::CollectWork(tree, top, [top](int id) { return id == top; });
    ASSERT_EQ(work.size(), 3) << "the file is no work";

    // Without files only withSub (node 1) gets a button. With files onlyFiles (node 2) gets one
    // too, and the empty folder gets none in either pass.
    for (const bool withFiles : {false, true}) {
        ExpandResults window;
        TRefreshExpandButtonsThread t(&window, withFiles, tree.Generation(), work);
        t.start();
        ASSERT_TRUE(t.wait(10000));
        // The results are posted to an object of this thread and no event loop runs here, so they
        // must be delivered by hand once the worker has ended.
        QCoreApplication::sendPostedEvents(&window);
        EXPECT_EQ(window.nodes, withFiles ? (QList<int>{1, 2}) : QList<int>{1});
    }

    // A result carries the generation of the tree it was made for. Clearing the tree makes the
    // same result stale, so it is refused and not applied to a node number that no longer exists.
    const TExpandButtonsEvent result(tree.Generation(), 1);
    EXPECT_TRUE(result.ApplyTo(tree));
    EXPECT_TRUE(tree.Data(1).IsHasChildren);
    tree.Clear();
    EXPECT_FALSE(result.ApplyTo(tree)) << "the tree was cleared meanwhile";
}

TEST(ExpandButtonsRefresh, StoppedWorkerPostsNothing)
{
    TestDir dir;
    DrivesFromTable drives(dir, QStringLiteral("D=@D|WORK|fixed"));
    QList<TRefreshExpandButtonsThread::Item> work;
    for (int i = 0; i < 200; ++i) {
        QDir().mkpath(dir.file(QStringLiteral("D/f%1/sub").arg(i)));
        work.append({i, QStringLiteral("D:\\f%1").arg(i)});
    }
    for (const bool stop : {false, true}) {
        ExpandResults window;
        TRefreshExpandButtonsThread t(&window, false, 0, work);
        // Stopping before the start leaves nothing to timing: the request must survive start() and
        // be seen before the first folder, giving 0 results where the full run gives 200.
        if (stop)
            t.Stop();
        t.start();
        ASSERT_TRUE(t.wait(10000));
        QCoreApplication::sendPostedEvents(&window);
        EXPECT_EQ(window.nodes.size(), stop ? 0 : 200);
    }
}
