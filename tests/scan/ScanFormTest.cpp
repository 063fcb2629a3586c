/*
 * Drives the scan preview window through its buttons and menu actions and checks what the user is
 * left with: visible pages, counters, log text, launched programs and temporary files. The fixture
 * builds a task with two small files, and the window is created on first use with that task's id
 * and source data. The scan runs in a worker while the test thread spins the event loop, so that
 * reports can reach the window. Scan timings, launch hooks and environment variables are shared by
 * the whole process, so a test that changes them has to put them back.
 */
#include "mainlists/MainWindowMessages.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/files/FileManager.h"
#include "foundation/system/Launch.h"
#include "foundation/system/TextEditor.h"
#include "scan/FilesListTree.h"
#include "scan/ui/FilesListFram.h"
#include "scan/ui/ScanFrm.h"
#include "support/BoxRecorder.h"
#include "support/MessageSink.h"
#include "support/QtPrinters.h"
#include "support/RecordedCalls.h"
#include "support/TestShots.h"
#include "PreviewFixture.h"
#include "PreviewWindowDriver.h"
#include "ScanRun.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QPlainTextEdit>
#include <QThread>
#include <QTreeView>
#include <gtest/gtest.h>

namespace {

constexpr int kScanWaitMs = 20000;

// Between them the two files hold 7 + 10 = 17 bytes, the sum the size label is checked against. A
// test has to go through form() first, since that creates the window logLines() reads directly.
class PreviewWindow : public PreviewFixture {
protected:
    void SetUp() override
    {
        PreviewFixture::SetUp();
        makeLocalTask({{QStringLiteral("readme.txt"), "read me"}, {QStringLiteral("sub/data.bin"), "0123456789"}});
        savedTimings_ = ScanTimings();
    }
    void TearDown() override
    {
        // A hook left by a test refers to locals of a body that has already returned, so it is
        // replaced before the window is destroyed. The window in turn goes before the base
        // fixture's teardown.
        ScanTimings() = savedTimings_;
        form_.reset();
        PreviewFixture::TearDown();
    }
    TScanForm &form()
    {
        if (!form_) {
            form_ = std::make_unique<TScanForm>();
            form_->task_id_in = task_;
            form_->SourceData_in = source_;
            form_->lblTaskName->setText(QStringLiteral("Documents"));
            form_->rbFindModifiedFiles->setText(QStringLiteral("New and modified since the last backup:"));
            form_->resize(900, 640);
        }
        return *form_;
    }
    // A failed ASSERT leaves this helper and not the calling test, which then goes on to its own
    // checks.
    void scan() { ASSERT_TRUE(RunPreviewScan(form())); }
    QStringList logLines() const { return form_->memLog->toPlainText().split(QLatin1Char('\n')); }
    QModelIndex node(const QString &name) { return PreviewNode(form(), name); }

    TScanTimings savedTimings_;
    std::unique_ptr<TScanForm> form_;
};

} // namespace

TEST_F(PreviewWindow, FullScanShowsTheListPageAndTheCounters)
{
    form().show();
    EXPECT_FALSE(form().pg->isTabVisible(1));
    EXPECT_FALSE(form().lblPrevBackup->isEnabled());
    EXPECT_FALSE(form().btnSaveSource->isVisible()) << "diagnostic buttons only in the diagnostic mode";
    scan();
    EXPECT_TRUE(form().pg->isTabVisible(1));
    EXPECT_EQ(form().pg->currentWidget(), form().sheet2);
    EXPECT_EQ(form().WhatDisplay(), QStringLiteral("ScanBackup"));
    EXPECT_TRUE(form().lblCount->text().trimmed().endsWith(QStringLiteral(": 2"))) << form().lblCount->text().toStdString();
    EXPECT_TRUE(form().lblSize->text().startsWith(QStringLiteral("[95]Объем данных: 17 ")))
        << form().lblSize->text().toStdString();
    const QStringList lines = logLines();
    EXPECT_EQ(lines.first(), QStringLiteral("[194]Сканирование исходных файлов"));
    EXPECT_EQ(lines.last(), QStringLiteral("[90]Для просмотра списка файлов перейдите на вкладку \"[76]Список файлов\""));
    EXPECT_TRUE(form().btnRunTask->isEnabled());
    EXPECT_TRUE(form().pnlBottom->isVisible());
    EXPECT_FALSE(form().btnStop->isEnabled());
    EXPECT_FALSE(form().pnlWait->isVisible());
    EXPECT_TRUE(SaveTestShot(&form(), QStringLiteral("TScanForm")));

    // A report that quotes an access text shows it masked.
    form().ShowMsg(2, 0, QStringLiteral("Login failed: Address=host#Password=s3cret#Port=21"));
    // Between the # separators the password's value alone is replaced; address and port stay
    // readable.
    EXPECT_EQ(logLines().last(), QStringLiteral("Login failed: Address=host#Password=***#Port=21"));

    // The run button hands the task to the main window.
    MessageSink mainWindow;
    GV.MainForm_handle = &mainWindow;
    form().btnRunTask->click();
    // Gives a queued message the chance to arrive while the handle still points to the sink, a
    // local that must not be left behind in the global.
    QCoreApplication::processEvents();
    GV.MainForm_handle = nullptr;
    EXPECT_EQ(mainWindow.received, QList<int>{MESS_RunTaskManually});
}

TEST_F(PreviewWindow, UnchangedSourcesAndEmptySourcesShowNoList)
{
    form().show();
    form().rbFindModifiedFiles->click();
    EXPECT_TRUE(form().lblPrevBackup->isEnabled());
    scan();
    // No stored state: every file new, the log stays in front for a comparing scan.
    EXPECT_TRUE(form().pg->isTabVisible(1));
    EXPECT_EQ(form().pg->currentWidget(), form().sheet1);

    // Same hash: the note in blue, no list.
    PreviewRun probe(cn_.get(), task_, source_, false);
    // A comparing run, since a full one computes no hash. It reads the same task and files as the
    // window, so the window's next scan arrives at an equal hash.
    probe.run();
    form().PrevSourceHash_in = probe.w.ScanHash;
    scan();
    EXPECT_FALSE(form().pg->isTabVisible(1));
    const QTextBlock last = form().memLog->document()->lastBlock();
    EXPECT_TRUE(last.text().startsWith(QStringLiteral("[197]")));
    EXPECT_EQ(last.begin().fragment().charFormat().foreground().color(), QColor(0, 0, 0xB4));
    EXPECT_TRUE(form().FilesList().empty());

    QDir().mkpath(dir_.file(QStringLiteral("empty")));
    form().SourceData_in = PackSourceData(1, {FolderObject(ProgramPath(dir_.file(QStringLiteral("empty"))))}, QString());
    form().rbFindAllFiles->click();
    scan();
    EXPECT_FALSE(form().pg->isTabVisible(1));
    EXPECT_EQ(logLines().last(), QStringLiteral("[73]Файлов для резервного копирования не найдено"));
}

TEST_F(PreviewWindow, CancelRestartAndCloseDuringAScan)
{
    // With "sub" this makes 13 folders below the root, enough listings for the scan to be caught
    // half way.
    for (int i = 0; i < 12; ++i)
        dir_.write(QStringLiteral("src/f%1/x.txt").arg(i), "x");
    // Raised in the worker and read by the test thread, hence atomic.
    std::atomic<int> listed{0};
    ScanTimings().BeforeListing = [&](const QString &) {
        ++listed;
        QThread::msleep(30);
    };
    form().show();
    form().btnStart->click();
    // By the third listing the scan is well under way, and the 30 ms pause in each one keeps it
    // from finishing before the click.
    QTRY_VERIFY(listed > 2);
    form().btnStop->click();
    EXPECT_FALSE(form().btnStop->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!form().Scanning(), kScanWaitMs);
    EXPECT_EQ(form().lblCount->text(), QString()) << "a cancelled scan empties the counters";
    EXPECT_FALSE(form().pg->isTabVisible(1));
    EXPECT_TRUE(form().btnStart->isEnabled());

    // The pause is taken out so that the restarted scan runs at its normal speed. The window
    // itself is kept, to show that the earlier cancel does not stick.
    ScanTimings().BeforeListing = nullptr;
    scan();
    EXPECT_TRUE(form().pg->isTabVisible(1)) << "a scan after a cancelled one runs normally";
    EXPECT_EQ(form().FilesList().size(), 28u); // the root, 13 folders, 14 files

    // Closing while the worker reports waits for it and still serves its reports.
    listed = 0;
    ScanTimings().BeforeListing = [&](const QString &) {
        ++listed;
        QThread::msleep(30);
    };
    form().btnStart->click();
    QTRY_VERIFY(listed > 2);
    form().close();
    // No waiting loop in between: the worker must already have ended when close() returns.
    EXPECT_FALSE(form().Scanning());
    EXPECT_FALSE(form().isVisible());
}

TEST_F(PreviewWindow, MenuCommandsOpenTheFocusedFile)
{
    const QString record = dir_.file(QStringLiteral("calls"));
    qputenv("VARNOK_RECORD_FILE", QFile::encodeName(record));
    // Launched programs inherit both variables, so the recorder knows where to write the arguments
    // it was started with.
    qputenv("VARNOK_RECORD_ACTION", "record");
    LaunchProgramsRef().desktopOpener = RecordArgsProgram();
    QStringList shown;
    FileManagerLauncherRef().showItems = [&](const QStringList &uris) {
        shown << uris;
        return 0;
    };
    // The desktop's text editor: a desktop entry of the recorder, the default for text/plain.
    const QByteArray savedData = qgetenv("XDG_DATA_HOME"), savedConfig = qgetenv("XDG_CONFIG_HOME");
    const QByteArray savedDataDirs = qgetenv("XDG_DATA_DIRS"), savedConfigDirs = qgetenv("XDG_CONFIG_DIRS");
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir_.file(QStringLiteral("xdg/data"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir_.file(QStringLiteral("xdg/config"))));
    // A folder the test never creates, so desktop entries installed on the machine cannot be
    // picked up.
    qputenv("XDG_DATA_DIRS", QFile::encodeName(dir_.file(QStringLiteral("xdg/none"))));
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(dir_.file(QStringLiteral("xdg/none"))));
    // %1 is filled in by arg(), while %F stays for the launcher to replace with the file, which
    // gives the recorded arguments "--new-window" and the path.
    dir_.write(QStringLiteral("xdg/data/applications/rec-editor.desktop"),
               QStringLiteral("[Desktop Entry]\nType=Application\nName=Rec\nExec=%1 --new-window %F\n")
                   .arg(RecordArgsProgram())
                   .toUtf8());

    form().show();
    scan();
    const QModelIndex readme = node(QStringLiteral("readme.txt"));
    ASSERT_TRUE(readme.isValid());
    form().FilesListFrame->vtFilesList->setCurrentIndex(readme);
    const QString host = root_ + QStringLiteral("/readme.txt");
    {
        BoxRecorder boxes;
        form().PopupMenuAction(1, 0);
        form().PopupMenuAction(3, 0);
        // No editor known yet: the warning names what was sought.
        form().PopupMenuAction(2, 0);
        ASSERT_EQ(boxes.texts().size(), 1);
        EXPECT_TRUE(boxes.texts()[0].startsWith(QStringLiteral("[154]Файл \"text/plain"))) << boxes.texts()[0].toStdString();
        // The first default names an entry that does not exist, so the lookup has to move on to
        // the second one.
        dir_.write(QStringLiteral("xdg/config/mimeapps.list"),
                   "[Default Applications]\ntext/plain=missing.desktop;rec-editor.desktop\n");
        form().PopupMenuAction(2, 0);
        EXPECT_EQ(boxes.texts().size(), 1);
    }
    // The recorders are separate processes, so their two calls have to be waited for. The
    // showItems override starts none and fills shown instead.
    const QList<QStringList> calls = WaitForRecordedCalls(record, 2);
    EXPECT_EQ(calls, (QList<QStringList>{{host}, {QStringLiteral("--new-window"), host}}));
    EXPECT_EQ(shown, QStringList{QUrl::fromLocalFile(host).toString()});

    qputenv("XDG_DATA_HOME", savedData);
    qputenv("XDG_CONFIG_HOME", savedConfig);
    qputenv("XDG_DATA_DIRS", savedDataDirs);
    qputenv("XDG_CONFIG_DIRS", savedConfigDirs);
    // The showItems lambda refers to the local shown, so both overrides are dropped before the
    // test returns.
    LaunchProgramsRef() = {};
    FileManagerLauncherRef() = {};
    qunsetenv("VARNOK_RECORD_FILE");
    qunsetenv("VARNOK_RECORD_ACTION");
}

TEST_F(PreviewWindow, SyncPreviewKeepsTheExtraObjectsFileOwnerOnlyUntilClosed)
{
    // The destination keeps the source folder under its own name, so dest/src is the counterpart
    // of src, and stale.txt has no source file there.
    dir_.write(QStringLiteral("dest/src/stale.txt"), "stale");
    form().IsSync_in = true;
    form().SyncRules_in = QStringLiteral(R"({"Replace":{"Kind":1},"Delete":1,"SyncCountMax":5})");
    // The count has reached SyncCountMax (5 of 5), which makes the destination scan due.
    form().SyncCount_in = 5;
    form().DestinationFolder_in.FullPath = ProgramPath(dir_.file(QStringLiteral("dest")));
    form().show();
    form().rbFindModifiedFiles->click(); // a full scan compares nothing
    scan();
    EXPECT_EQ(form().WhatDisplay(), QStringLiteral("ScanSync"));
    EXPECT_TRUE(form().pg->isTabVisible(1)) << form().memLog->toPlainText().toStdString();
    const QString extra = platform::ToHostPath(PreviewExtraFilesFile(task_));
    ASSERT_TRUE(QFileInfo::exists(extra)) << form().memLog->toPlainText().toStdString();
    EXPECT_EQ(QFile::permissions(extra) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    EXPECT_FALSE(form().FilesListFrame->pnlExtraFiles->isHidden());
    form().pg->setCurrentWidget(form().sheet2);
    EXPECT_TRUE(SaveTestShot(&form(), QStringLiteral("TScanForm-sync")));
    form().close();
    EXPECT_FALSE(QFileInfo::exists(extra));
}
