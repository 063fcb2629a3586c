// The preview's worker on a local tree of 200,000 files in 200 folders (made
// once under build/ and kept; warm cache), its reports answered by the
// preview window (offscreen) on the window's thread, next to the
// service-mode scan of the same tree; both ask for the scan hash and run at
// the worker's nice value (best of five). Also the worker with reports only
// counted, and the whole window from the start button to the shown list.
// Then 10,000 and 20,000 error lines written into the log page.
//   preview_bench [tree folder]   (default: build/bench/preview-tree)
//   preview_bench --log-only [n]  (only n log lines, 10,000 by default; no trace log)
#include "catalogue/stores/Params.h"
#include "catalogue/engine/SQLiteConnection.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/stored/StoredTexts.h"
#include "BenchTree.h"
#include "platform/DriveTable.h"
#include "scan/LocalUtils.h"
#include "scan/ScanThread.h"
#include "scan/ui/ScanFrm.h"
#include "support/CatalogueBuilder.h"
#include "support/TempDir.h"
#include "support/TestInstallation.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QEventLoop>
#include <QTimer>
#include <cstdio>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

double serviceScanHere(const QString &source);
constexpr int kFolders = 200;
constexpr int kFilesPerFolder = 1000;

QString sourceOf(const QString &root)
{
    TSourceData o;
    o.FullPath = platform::FromHostPath(root);
    o.ObjectType = otFolder;
    return PackSourceData(1, {o}, QString());
}

// On a thread of its own at the worker's nice value, so that both compete alike for a busy machine.
double serviceScan(const QString &source)
{
    double seconds = 0;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        setpriority(PRIO_PROCESS, pid_t(gettid()), kScanThreadNice);
        seconds = serviceScanHere(source);
    }));
    thread->start();
    thread->wait();
    return seconds;
}

double serviceScanHere(const QString &source)
{
    PMassSourceFiles files;
    QString aclText, status, hash = QStringLiteral("NeedCalcHash"), inaccessible;
    qint64 count = 0, destCount = 0, total = 0;
    std::atomic<bool> cancel{false};
    QElapsedTimer t;
    t.start();
    ScanSourceData(nullptr, source, false, false, nullptr, QString(), QString(), QString(), QString(), nullptr, files,
                   aclText, &count, &destCount, &cancel, status, &total, TScanProgress(), false, false, hash,
                   inaccessible, nullptr);
    return t.elapsed() / 1000.0;
}

// Runs a real event loop (woken at once by each report, unlike a sleeping poll) until done() holds.
void runEventLoopUntil(const std::function<bool()> &done)
{
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    check.start(5);
    loop.exec();
}

double previewScan(TScanForm &form)
{
    QElapsedTimer t;
    t.start();
    form.btnStart->click();
    runEventLoopUntil([&] { return !form.Scanning(); });
    return t.elapsed() / 1000.0;
}

// The worker alone, its reports answered by the window on this thread (as the window wires it).
double workerScan(TScanForm &form, int task, const QString &source, bool withWindow = true)
{
    TScanThread w;
    w.Connection = GV.cnSQLite;
    w.task_id = task;
    w.SourceData = source;
    w.IsAllFilesScan = false;
    w.FWnd.Window = withWindow ? &form : nullptr;
    int reports = 0;
    w.FWnd.ShowMsg = [&](int kind, int bold, const QString &text) {
        ++reports;
        if (withWindow)
            form.ShowMsg(kind, bold, text);
    };
    w.FWnd.ShowProcess = [&](int which) {
        ++reports;
        if (withWindow)
            form.ShowProcess(which == 0 ? 0 : 1, which);
    };
    std::atomic<bool> ended{false};
    w.OnEnd = [&ended] { ended = true; };
    QElapsedTimer t;
    t.start();
    w.Start();
    runEventLoopUntil([&] { return bool(ended); });
    const double seconds = t.elapsed() / 1000.0;
    w.Wait();
    std::printf("  (%d reports)\n", reports);
    return seconds;
}

double logLines(int count)
{
    TScanForm form;
    form.show();
    const QString line = QStringLiteral("Access denied: Z:\\data\\some folder\\a file name of some length.dat");
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < count; ++i)
        form.ShowMsg(2, 0, line);
    QCoreApplication::processEvents();
    return t.elapsed() / 1000.0;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.value(1) == QLatin1String("--log-only")) {
        const int count = args.value(2, QStringLiteral("10000")).toInt();
        std::printf("log page, %d error lines     %7.2f s\n", count, logLines(count));
        return 0;
    }
    const QString root = QDir(args.size() > 1 ? args[1] : QStringLiteral(VARNOK_BENCH_TREE)).absolutePath();
    MakeBenchTree(root, kFolders, kFilesPerFolder);
    const QString source = sourceOf(root);

    TestDir dir;
    TestInstallation installation(dir);
    auto cn = MakeTestCatalogue(dir.file(QStringLiteral("VarnokBackup.tid")), CatalogueShape::Current);
    GV.cnSQLite = cn.get();
    LoadParams(cn.get());
    const int task = AddTask(cn.get(), {{QStringLiteral("SourceData"), source}});

    TScanForm form;
    form.task_id_in = task;
    form.SourceData_in = source;
    form.show();
    form.rbFindModifiedFiles->setChecked(true); // asks for the hash like the service; no stored state: all new
    serviceScan(source); // warm the cache
    double service = 1e9, worker = 1e9, preview = 1e9, bare = 1e9;
    for (int round = 0; round < 5; ++round) {
        service = std::min(service, serviceScan(source));
        worker = std::min(worker, workerScan(form, task, source));
        preview = std::min(preview, previewScan(form));
        bare = std::min(bare, workerScan(form, task, source, false));
    }
    std::printf("worker, reports counted only     %7.2f s  %5.2fx\n", bare, bare / service);
    std::printf("service-mode scan, %d files      %7.2f s\n", kFolders * kFilesPerFolder, service);
    std::printf("preview worker, window receiver  %7.2f s  %5.2fx\n", worker, worker / service);
    std::printf("preview window, start to list    %7.2f s  %5.2fx\n", preview, preview / service);
    const double l10 = logLines(10000), l20 = logLines(20000);
    std::printf("log page, 10,000 error lines     %7.2f s\n", l10);
    std::printf("log page, 20,000 error lines     %7.2f s  %5.2fx the 10,000\n", l20, l20 / l10);
    GV.cnSQLite = nullptr;
    return 0;
}
