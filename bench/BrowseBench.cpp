// The source chooser's trees, offscreen, on folders made once under
// build/bench/browse and kept (warm cache: each timed step runs after an
// untimed one):
//   - listing a folder of 100,000 entries into an expanded tree node (listed,
//     sorted, shown) beside find <dir> -maxdepth 1 -printf '%y %f\n' > /dev/null;
//   - the expand-button refresh over 10,000 collapsed subfolders (half of
//     them holding a folder) until every result reached the window, beside
//     one IsFolderEmpty loop over the same folders on a thread;
//   - a check click on a leaf of a 100,000-node tree shown in a view.
#include "foundation/files/DriveList.h"
#include "foundation/files/FolderOps.h"
#include "platform/DriveTable.h"
#include "taskeditor/ExpandButtonsRefresh.h"
#include "taskeditor/ui/SourceTreeModel.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTreeView>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int kWideEntries = 100000;
constexpr int kSubfolders = 10000;
constexpr int kCheckNodes = 100000;

QString benchRoot()
{
    return QStringLiteral(VARNOK_BENCH_BROWSE_DIR);
}

// D: = the root; wide/ holds 100,000 files, subs/ 10,000 folders.
void makeBrowseTrees()
{
    static bool made = false;
    if (made)
        return;
    made = true;
    const QString root = benchRoot();
    if (!QFile::exists(root + QStringLiteral("/.complete"))) {
        std::printf("making the folders under %s ...\n", qPrintable(root));
        QDir().mkpath(root + QStringLiteral("/wide"));
        for (int i = 0; i < kWideEntries; ++i) {
            const QByteArray name = QFile::encodeName(root) + "/wide/Entry_" + QByteArray::number(i * 7919 % kWideEntries) + ".txt";
            const int fd = ::open(name.constData(), O_CREAT | O_WRONLY, 0644);
            if (fd >= 0)
                ::close(fd);
        }
        for (int i = 0; i < kSubfolders; ++i)
            QDir().mkpath(root + QStringLiteral("/subs/f%1").arg(i) + (i % 2 ? QStringLiteral("/inner") : QString()));
        QFile done(root + QStringLiteral("/.complete"));
        done.open(QIODevice::WriteOnly);
    }
    qputenv("VARNOK_DRIVES", (QStringLiteral("D=") + root + QStringLiteral("|BENCH|fixed")).toUtf8());
    platform::RefreshDriveMappings();
    ClearDrives();
    RefreshDrives_StartThread(true, false, nullptr);
}

void BM_FindMaxdepth(benchmark::State &state)
{
    makeBrowseTrees();
    const QString cmd = QStringLiteral("find '%1/wide' -maxdepth 1 -printf '%y %f\\n' > /dev/null").arg(benchRoot());
    QProcess::execute(QStringLiteral("sh"), {QStringLiteral("-c"), cmd});
    for (auto _ : state)
        QProcess::execute(QStringLiteral("sh"), {QStringLiteral("-c"), cmd});
}
BENCHMARK(BM_FindMaxdepth)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_FillTreeShown(benchmark::State &state)
{
    makeBrowseTrees();
    for (auto _ : state) {
        state.PauseTiming();
        TSourceTree tree;
        const int top = tree.AddNode(TSourceTree::kNoNode,
                                     TSourceTree::NewObject(QStringLiteral("wide"), QStringLiteral("D:\\wide"), otFolder, false));
        tree.Data(top).IsHasChildren = true;
        TSourceTreeModel model(tree, nullptr);
        model.SetShowFiles(true);
        model.SetCheckable(true);
        QTreeView view;
        view.setUniformRowHeights(true);
        view.setModel(&model);
        view.resize(600, 800);
        view.show();
        QApplication::processEvents();
        state.ResumeTiming();
        const QModelIndex index = model.IndexOf(top);
        model.fetchMore(index);
        view.expand(index);
        view.viewport()->repaint();
        QApplication::processEvents();
        state.PauseTiming();
        if (model.rowCount(index) != kWideEntries)
            state.SkipWithError("not every entry listed");
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FillTreeShown)->Unit(benchmark::kMillisecond)->Iterations(5);

QList<TRefreshExpandButtonsThread::Item> subfolderWork(TSourceTree &tree)
{
    const int top = tree.AddNode(TSourceTree::kNoNode,
                                 TSourceTree::NewObject(QStringLiteral("subs"), QStringLiteral("D:\\subs"), otFolder, false));
    tree.FillTree(top, QStringLiteral("D:\\subs"), false);
    return TRefreshExpandButtonsThread::CollectWork(tree, top, [top](int id) { return id == top; });
}

void BM_IsFolderEmptyLoopOnAThread(benchmark::State &state)
{
    makeBrowseTrees();
    TSourceTree tree;
    const auto work = subfolderWork(tree);
    for (auto _ : state) {
        int withChildren = 0;
        std::thread t([&] {
            for (const auto &item : work)
                withChildren += IsFolderEmpty(item.path, false, QString()) == 0;
        });
        t.join();
        benchmark::DoNotOptimize(withChildren);
    }
}
BENCHMARK(BM_IsFolderEmptyLoopOnAThread)->Unit(benchmark::kMillisecond)->Iterations(5);

// Counts the results as the window does, applying them to the tree.
class RefreshReceiver : public QObject {
public:
    explicit RefreshReceiver(TSourceTree &tree) : tree_(tree) {}
    int applied = 0;
    bool event(QEvent *e) override
    {
        if (e->type() != TExpandButtonsEvent::kType)
            return QObject::event(e);
        applied += static_cast<TExpandButtonsEvent *>(e)->ApplyTo(tree_);
        return true;
    }

private:
    TSourceTree &tree_;
};

void BM_ExpandButtonRefresh(benchmark::State &state)
{
    makeBrowseTrees();
    TSourceTree tree;
    const auto work = subfolderWork(tree);
    for (auto _ : state) {
        RefreshReceiver window(tree);
        TRefreshExpandButtonsThread thread(&window, false, tree.Generation(), work);
        QEventLoop loop; // as the window's: results handled while the worker runs
        QObject::connect(&thread, &QThread::finished, &loop, &QEventLoop::quit);
        thread.start(QThread::LowestPriority);
        loop.exec();
        QCoreApplication::sendPostedEvents(&window);
        if (window.applied != kSubfolders / 2)
            state.SkipWithError("wrong number of folders with children");
    }
}
BENCHMARK(BM_ExpandButtonRefresh)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_CheckLeafOfAWideTree(benchmark::State &state)
{
    TSourceTree tree;
    const int top = tree.AddNode(TSourceTree::kNoNode,
                                 TSourceTree::NewObject(QStringLiteral("D:"), QStringLiteral("D:\\"), otFolder, false));
    int leaf = top;
    for (int i = 1; i < kCheckNodes; ++i) {
        const int parent = i < 1000 ? top : 1 + i % 999; // 999 folders of about 100 files
        leaf = tree.AddNode(parent, TSourceTree::NewObject(QStringLiteral("n%1").arg(i), QStringLiteral("D:\\n%1").arg(i),
                                                           i < 1000 ? otFolder : otFile, false));
    }
    TSourceTreeModel model(tree, nullptr);
    model.SetCheckable(true);
    QTreeView view;
    view.setUniformRowHeights(true);
    view.setModel(&model);
    view.expandAll();
    view.show();
    QApplication::processEvents();
    // The top node mixed over the leaf's checked folder: a click turns the
    // folder mixed, the next one turns it back.
    model.SetChecked(top, true);
    model.SetChecked(tree.Parent(leaf), true);
    bool on = true;
    for (auto _ : state) {
        model.SetChecked(leaf, on);
        on = !on;
    }
}
BENCHMARK(BM_CheckLeafOfAWideTree)->Unit(benchmark::kMicrosecond);

} // namespace
