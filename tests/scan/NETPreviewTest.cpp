/*
 * Drives the scan preview against live FTP and SSH servers, checking a full scan, a comparing scan
 * and the preview window on one small tree. Each test starts its server and gives the served
 * folder and packed access to makeSource, which writes the files, saves a connection and returns
 * the source text. previewBoth then works in a fixed order, because the previous state for the
 * comparing scan is built out of the full scan's result. The catalogue, the temporary folder and
 * the scan timings are shared through the fixture.
 */
#include "catalogue/stores/SavedConnections.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/files/PathChain.h"
#include "foundation/system/Launch.h"
#include "remote/AccessStrings.h"
#include "scan/NETUtils.h"
#include "support/BoxRecorder.h"
#include "support/FtpServers.h"
#include "support/QtPrinters.h"
#include "support/RecordedCalls.h"
#include "support/SshdAccess.h"
#include "support/VsftpdAccess.h"
#include "PreviewFixture.h"
#include "PreviewWindowDriver.h"

#include <QFile>
#include <QPlainTextEdit>
#include <QTreeView>
#include <gtest/gtest.h>

namespace {

class RemotePreview : public PreviewFixture {
protected:
    void SetUp() override
    {
        PreviewFixture::SetUp();
        InstallConnectionDataTypeLookup(cn_.get());
        // Copied before the pauses are shortened: NetScanTimings() gives access to one shared
        // object, so without the copy later tests would run with these values.
        saved_ = NetScanTimings();
        NetScanTimings().ConnectPauseMs = 10;
        NetScanTimings().ReconnectPauseMs = 50;
        NetScanTimings().IdleWorkerEndMs = 3000;
    }
    void TearDown() override
    {
        NetScanTimings() = saved_;
        PreviewFixture::TearDown();
    }

    // A served tree "data" with a.txt, sub/b.txt; the source text of that folder.
    QString makeSource(int kind, const QString &access, const QString &served)
    {
        root_ = served + QStringLiteral("/data");
        writeServed(root_ + QStringLiteral("/a.txt"), "alpha");
        writeServed(root_ + QStringLiteral("/sub/b.txt"), "bravo!");
        HandToServers(root_);
        TSourceData o;
        o.FullPath = root_;
        o.ObjectType = otFolder;
        // The access text stays in the catalogue and the source text carries a reference to it: id
        // 3 gives "@3;".
        const int id = AddConnection(cn_.get(), kind, access);
        return PackSourceData(kind, {o}, QStringLiteral("@%1;").arg(id));
    }
    static void writeServed(const QString &path, const QByteArray &data)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        // ASSERT_TRUE leaves this helper only, which is why it returns void; makeSource goes on
        // even when the file could not be opened.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }

    // Full scan, then a comparing scan against a state written from it with
    // b.txt smaller and a file since gone; then the window, whose menu
    // commands do nothing for a remote source.
    void previewBoth(const QString &source)
    {
        const int task = AddTask(cn_.get(), {{QStringLiteral("SourceData"), source}});
        PreviewRun full(cn_.get(), task, source, true);
        full.w.nMaxNetThreads = 2;
        full.run();
        ASSERT_TRUE(full.w.HasResult) << full.all().toStdString();
        EXPECT_EQ(full.marks(), (QStringList{"a.txt=0", "b.txt=0"}));
        // 5 bytes of "alpha" plus 6 of "bravo!".
        EXPECT_EQ(full.w.TotalSize, 11);

        QStringList prev = PrevHeader({root_});
        QString path;
        // Starts at 1 because entry 0 is the source folder itself, which PrevHeader already names.
        for (qint64 i = 1; i < qint64(full.w.Result.size()); ++i) {
            const TSourceFile &e = full.w.Result[size_t(i)];
            GetPathByChain(full.w.Result, i, 1, path, QStringLiteral("/"));
            prev += PrevRecord(e.IsFile, path, e.ModifDate, e.SourcePath == QLatin1String("b.txt") ? 2 : e.Size,
                               e.Permissions);
        }
        // Present in the state but not on the server, so the comparing scan must add it with mark
        // 3. b.txt is recorded with 2 bytes against 6 on the server and gets mark 2; a.txt is
        // recorded unchanged and gets 0.
        prev += PrevRecord(true, root_ + QStringLiteral("/gone.txt"), 45000.5, 9);
        storePrevState(task, prev);

        PreviewRun cmp(cn_.get(), task, source, false);
        cmp.w.nMaxNetThreads = 2;
        QString error;
        LoadPreviewPrevState(cn_.get(), task, cmp.w.PrevFile, error);
        ASSERT_EQ(error, QString());
        cmp.run();
        ASSERT_TRUE(cmp.w.HasResult) << cmp.all().toStdString();
        EXPECT_EQ(cmp.marks(), (QStringList{"a.txt=0", "b.txt=2", "gone.txt=3"}));
        // The changed file is counted with its present 6 bytes, not with the 2 of the previous
        // state.
        EXPECT_TRUE(cmp.Lines.contains(PreviewCountLine(QStringLiteral("[238]Измененные"), "1", PreviewSize(6))))
            << cmp.all().toStdString();
        EXPECT_EQ(garbageRows(), 0);

        // From here a launched desktop program would leave its arguments in this file and a
        // message box its text in boxes, so that "nothing happened" can be checked.
        const QString record = dir_.file(QStringLiteral("calls"));
        qputenv("VARNOK_RECORD_FILE", QFile::encodeName(record));
        qputenv("VARNOK_RECORD_ACTION", "record");
        LaunchProgramsRef().desktopOpener = RecordArgsProgram();
        BoxRecorder boxes;
        TScanForm form;
        form.task_id_in = task;
        form.SourceData_in = source;
        form.nMaxNetCopyThreads_in = 2;
        form.StorageSlesh_in = QStringLiteral("/");
        form.show();
        ASSERT_TRUE(RunPreviewScan(form));
        EXPECT_TRUE(form.pg->isTabVisible(1)) << form.memLog->toPlainText().toStdString();
        const QModelIndex a = PreviewNode(form, QStringLiteral("a.txt"));
        ASSERT_TRUE(a.isValid());
        form.FilesListFrame->vtFilesList->setCurrentIndex(a);
        for (int action : {1, 2, 3})
            form.PopupMenuAction(action, 0);
        // A launched program writes its record from another process; without the wait the check
        // could pass before the record arrives.
        QTest::qWait(200);
        EXPECT_EQ(ReadRecordedCalls(record), QList<QStringList>{}) << "a remote path is never opened here";
        EXPECT_EQ(boxes.texts(), QStringList{});
        // The launcher settings and the environment belong to the whole process, so they are put
        // back for the tests that follow.
        LaunchProgramsRef() = {};
        qunsetenv("VARNOK_RECORD_FILE");
        qunsetenv("VARNOK_RECORD_ACTION");
    }

    TNetScanTimings saved_;
};

} // namespace

TEST_F(RemotePreview, FtpSourceFullAndComparingScans)
{
    VsftpdServer server;
    ASSERT_TRUE(server.start()) << server.log().toStdString();
    previewBoth(makeSource(ckFTP, PackFTPAccess(VsftpdAnonymousAccess(server)), server.tree()));
}

TEST_F(RemotePreview, SftpSourceFullAndComparingScans)
{
    const QString key = MakeSshKey(dir_.path(), QStringLiteral("k"), QStringLiteral("ed25519"), QString());
    SshdServer server;
    ASSERT_TRUE(server.start({key + QStringLiteral(".pub")})) << server.log().toStdString();
    previewBoth(makeSource(ckSFTP, SshdKeyAccess(server, key, 10), server.tree()));
}
