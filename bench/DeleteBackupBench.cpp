// Deleting a local backup folder of 100 000 files file by file (the walk
// with five attempts per file and throttled progress to the window) next
// to "rm -rf" on the same tree.
#include "catalogue/engine/RunSQLite.h"
#include "catalogue/engine/SQLiteConnection.h"
#include "catalogue/engine/SQLiteQuery.h"
#include "foundation/stored/StoredTexts.h"
#include "platform/WindowMessages.h"
#include "restore/DeleteBackupClass.h"

#include "support/CatalogueBuilder.h"
#include "support/TempDir.h"
#include "support/TestInstallation.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Compares the program's own deletion of a backup with the rm command on trees of the same shape.
// Both benchmarks build a fresh tree in each round with the timer paused, since a round destroys
// what it measures. The program's side also needs a catalogue with a task and a backup row that
// points to the tree, and a window object that counts the progress messages it receives.
constexpr int kFiles = 100000;
constexpr int kPerFolder = 1000;

// The tree: 100 folders of 1000 empty files.
void makeTree(const QString &root)
{
    // 100000 / 1000 gives folders d0 to d99; kFiles should stay a multiple of kPerFolder, or the
    // division drops the rest.
    for (int d = 0; d < kFiles / kPerFolder; ++d) {
        const QString folder = root + QStringLiteral("/d%1").arg(d);
        QDir().mkpath(folder);
        for (int f = 0; f < kPerFolder; ++f) {
            const int fd = ::open(QFile::encodeName(folder + QStringLiteral("/f%1").arg(f)).constData(),
                                  O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
            ::close(fd);
        }
    }
}

class ProgressCounter : public QObject {
public:
    int messages = 0;
    // Reports every event as handled and passes none on to QObject; only window messages are
    // counted.
    bool event(QEvent *e) override
    {
        if (e->type() == platform::WindowMessageEvent::eventType())
            ++messages;
        return true;
    }
};

void BM_RmRf(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        TestDir dir;
        makeTree(dir.file(QStringLiteral("tree")));
        state.ResumeTiming();
        // execute waits for rm to end, so the time includes starting the process.
        QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-rf"), dir.file(QStringLiteral("tree"))});
    }
}

void BM_DeleteBackupFileByFile(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        TestDir dir;
        TestInstallation installation(dir);
        auto cn = MakeTestCatalogue(dir.file(QStringLiteral("VarnokBackup.tid")), CatalogueShape::Current);
        const int task = AddTask(cn.get());
        TStoragePath place;
        // Turns the host path into the Windows form, for example /tmp/x/tree into C:\tmp\x\tree.
        // The same string goes into the backup row and into DeleteBackup.
        place.FullPath = QStringLiteral("C:") + QString(dir.file(QStringLiteral("tree"))).replace(QLatin1Char('/'), QLatin1Char('\\'));
        QString text;
        PackStoragePaths({place}, -1, text);
        const int id = AddBackup(cn.get(), task, {{"StoragePaths", text}, {"FilesCount", kFiles}});
        makeTree(dir.file(QStringLiteral("tree")));
        std::unique_ptr<TSQLiteQuery> qr;
        RunSQLite(cn.get(), QStringLiteral("SELECT * FROM Backups WHERE id=%1").arg(id), true, qr, true, false);
        ProgressCounter window;
        TDeleteBackupClass deletion;
        state.ResumeTiming();
        const quint8 result = deletion.DeleteBackup(cn.get(), *qr, place.FullPath, true, &window, false);
        state.PauseTiming();
        // Looks at the disk as well as the result, so a reported success with the tree still there
        // fails the run.
        if (result != 1 || QFileInfo::exists(dir.file(QStringLiteral("tree"))))
            state.SkipWithError("the tree did not go");
        // Overwritten in each round, so the figure shown is that of the last one.
        state.counters["progress_messages"] = window.messages;
        // The timer has to run again before the round ends, as the next round begins by pausing
        // it.
        state.ResumeTiming();
    }
}

} // namespace

// A fixed count, because the library would otherwise repeat until enough timed work is done, and
// each repeat costs another untimed tree of 100000 files.
BENCHMARK(BM_RmRf)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DeleteBackupFileByFile)->Unit(benchmark::kMillisecond)->Iterations(3);
