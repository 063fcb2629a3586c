// The updater's session against an HTTPS update server (the test CA): the
// end states of the check, and installations that succeed or leave the
// program folder untouched.
#include "UpdaterTestSupport.h"
#include "catalogue/stores/Params.h"
#include "catalogue/engine/SQLiteConnection.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/diagnostics/MessageBoxes.h"
#include "foundation/service/SharedBuffers.h"
#include "foundation/text/DateTime.h"
#include "platform/ChildProcess.h"
#include "platform/CopyData.h"
#include "platform/DriveTable.h"
#include "platform/NamedMutex.h"
#include "platform/RuntimeDir.h"
#include "support/CatalogueBuilder.h"
#include "support/ChildProcesses.h"
#include "support/FakeService.h"
#include "support/QtPrinters.h"
#include "support/TempDir.h"
#include "support/TestCA.h"
#include "support/TestInstallation.h"
#include "support/TestServer.h"
#include "support/SystemdStandIn.h"
#include "support/TestShots.h"
#include "updater_ui/MainFormUpd.h"
#include "updater/UpdDict.h"
#include "updater/UpdDownload.h"
#include "updater/UpdEdition.h"
#include "updater/UpdaterSession.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QLabel>
#include <QLocalSocket>
#include <QPushButton>
#include <QTextEdit>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Records what the session shows.
class RecordingUpdView : public IUpdaterView {
public:
    // Each call overwrites the last status, so a test sees the state the session ended in, not the
    // way there. memo keeps the lines in order and grown adds up the pixels.
    QString status;
    bool statusError = false;
    QList<TMemoLine> memo;
    bool memoShown = false;
    int grown = 0;
    QString appName, currentVersion, logo, button, caption;
    bool buttonVisible = false, buttonEnabled = true, busy = false, closed = false;

    void ShowStatus(const QString &text, bool error) override { status = text, statusError = error; }
    void SetCaption(const QString &text) override { caption = text; }
    void AppendMemo(const TMemoLine &line, bool) override { memo << line; }
    void ClearMemo() override { memo.clear(); }
    void ShowMemo() override { memoShown = true; }
    void GrowMemo(int pixels) override { grown += pixels; }
    void SetAppNameText(const QString &text) override { appName = text; }
    void ShowCurrentVersionLabel(const QString &text) override { currentVersion = text; }
    void ShowLogo(const QString &tag) override { logo = tag; }
    // An empty caption leaves the old text standing. A hidden button may therefore still have a
    // caption here, and tests look at buttonVisible as well.
    void SetButton(const QString &caption, bool visible) override
    {
        if (!caption.isEmpty())
            button = caption;
        buttonVisible = visible;
    }
    bool ButtonVisible() const override { return buttonVisible; }
    void MoveBtnUpdateToCenter() override {}
    void SetBusy(bool b) override { busy = b; }
    void SetButtonEnabled(bool e) override { buttonEnabled = e; }
    // The gauge calls and the event pump do nothing, so a session driven through this view has no
    // window to paint or to wait for.
    void ShowGauge(qint64) override {}
    void SetGaugeProgress(qint64) override {}
    void HideGauge() override {}
    void ProcessEvents() override {}
    void CloseWindow() override { closed = true; }

    bool hasRedLine() const
    {
        // The session marks a failed installation by a red memo line; this is how the tests tell
        // it from a good one.
        return std::any_of(memo.begin(), memo.end(), [](const TMemoLine &l) { return l.Colour == TMemoColour::Red; });
    }
    QString memoText() const
    {
        QStringList lines;
        for (const TMemoLine &l : memo)
            lines << l.Text;
        return lines.join(QLatin1Char('\n'));
    }
};

// EditionTagOfProductName() maps this name to QKSmt, and the same text is the top folder of the
// entries packed by the tests.
const QString kUpdTestProduct = QStringLiteral("Varnok Backup Summit");

// A whole small installation in temporary folders: program files with version blocks, a catalogue,
// settings and an HTTPS server that hands out info.json and the archive. SetUp builds it at
// version 7.2. A test then shapes the server's side with setReply() and publish(), the installed
// side with setCatalogueParam() and writeSettings(), and runs check(), which needs all of this in
// place. Afterwards it reads the recording view, storedParam() and programFiles().
class UpdaterSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here skips the test body but not TearDown, which therefore has to cope
        // with a half-built fixture.
        ASSERT_TRUE(ca_.ok()) << ca_.error().toStdString();
        // the main program's lock and window of this test only
        savedRuntime_ = qgetenv("VARNOK_RUNTIME_DIR");
        qputenv("VARNOK_RUNTIME_DIR", QFile::encodeName(runtime_.file(QStringLiteral("rt"))));
        QDir().mkpath(prog_.file(QStringLiteral("WorkingFolder")));
        // writeSettings() below names key.pub in this folder, and publish() signs with the key
        // kept here.
        ASSERT_FALSE(MakePublisherKey(keys_.path()).isEmpty());
        prog_.write(QStringLiteral("Updater"), ProgramFileBytes(QStringLiteral("Varnok Backup Updater"), "7.2.0.0"));
        prog_.write(QStringLiteral("VarnokBackup"), ProgramFileBytes(kUpdTestProduct, "7.2.0.0", "old program"));
        QFile::copy(ProgramDir() + QStringLiteral("/qk.lng"), prog_.file(QStringLiteral("qk.lng")));
        // The handlers script is copied beside info.json so that both sit in the one folder shared
        // with the server; it has to be there before the server starts.
        serverFiles_.write(QStringLiteral("update_server_handlers.py"),
                           [] {
                               QFile f(QStringLiteral(VARNOK_UPDATER_TEST_DIR "/update_server_handlers.py"));
                               f.open(QIODevice::ReadOnly);
                               return f.readAll();
                           }());
        setReply(R"({"ResultCode":0,"LastVer":"7.2"})");
        const TestCA::Server cert = ca_.serverCertificate(QStringLiteral("update"));
        // The port is chosen while the server starts, so the settings, which hold its address, are
        // written after it.
        base_ = startServer(server_, cert);
        writeSettings(base_);
        auto cn = MakeTestCatalogue(prog_.file(QStringLiteral("WorkingFolder/VarnokBackup.tid")), CatalogueShape::Current);
        SetIniParams(cn.get(), {{"Edition", "Smt"}, {"Lang", "en"}, {"RemindCheckUpdatesEveryDays", "7"},
                                {"TempFolder", platform::FromHostPath(temp_.path())}, {"DBVer", "7.2"}});
        // The session opens the catalogue itself, so the builder's connection is closed first.
        cn->Disconnect();
        // Pages and programs are noted down instead of opened. The 0 returned for a program counts
        // as a successful start: the session then closes its window.
        UpdActions().openUrl = [this](const QString &url) { opened_ << url; };
        UpdActions().startProgram = [this](const QString &cmd) {
            started_ << cmd;
            return 0;
        };
        SetMessageBoxHandler([this](const BoxRequest &r) {
            boxes_ << r.text;
            BoxAnswer answer;
            answer.result = kBoxResultOk;
            return answer;
        });
        UpdTimings() = TUpdTimings{3, 10, 10, 10, 3, 10};
    }
    void TearDown() override
    {
        // saved_ was taken when the fixture was constructed, before SetUp put the recorders in.
        UpdActions() = saved_;
        // qgetenv() gives an empty array for an unset variable as for an empty one; both end up
        // unset.
        if (savedRuntime_.isEmpty())
            qunsetenv("VARNOK_RUNTIME_DIR");
        else
            qputenv("VARNOK_RUNTIME_DIR", savedRuntime_);
        UpdTimings() = TUpdTimings{};
        SetMessageBoxHandler(nullptr);
        ClearParams();
    }

    // Starts a server on a free port of the loopback address and returns its base address. The
    // check is an EXPECT, since a fatal assertion is possible only in a function that returns
    // nothing. extra is appended to the arguments; one test uses it to order a fault.
    QString startServer(TestServer &server, const TestCA::Server &cert, const QStringList &extra = {})
    {
        ShareWithServers(serverFiles_.path());
        const quint16 port = TestServer::FreePort();
        EXPECT_TRUE(server.start(PythonProgram(),
                                 QStringList{SupportScript(QStringLiteral("https_test_server.py")), QStringLiteral("--port"),
                                             QString::number(port), QStringLiteral("--cert"), cert.certFile,
                                             QStringLiteral("--key"), cert.keyFile, QStringLiteral("--handlers"),
                                             serverFiles_.file(QStringLiteral("update_server_handlers.py"))}
                                     + extra,
                                 port, QStringLiteral("READY")))
            << server.log().toStdString();
        return QStringLiteral("https://127.0.0.1:%1").arg(port);
    }
    // The word default stands for the fixture's own key, which leaves the empty string free to
    // mean a configuration with no key. extraSettings_ goes in last, so what it holds has to bring
    // its own line breaks.
    void writeSettings(const QString &server, const QString &publicKey = QStringLiteral("default"))
    {
        const QString key = publicKey == QLatin1String("default") ? keys_.file(QStringLiteral("key.pub")) : publicKey;
        prog_.write(QStringLiteral("VarnokBackup.conf"),
                    QStringLiteral("[Settings]\nCatalogueKey=\"%1\"\nExtraCAFile=%2\nUpdateServer=%3\n"
                                   "SiteAddress=https://site.example\nPublisherPublicKey=%4\n%5")
                        .arg(kTestKey, ca_.caFile(), server, key, extraSettings_)
                        .toUtf8());
    }
    void setReply(const QByteArray &json)
    {
        serverFiles_.write(QStringLiteral("info.json"), json);
        ShareWithServers(serverFiles_.path());
    }
    // The update archive on the server, signed unless told otherwise.
    void publish(const QList<UpdZipEntry> &entries, bool sign = true)
    {
        const QString zip = serverFiles_.file(QStringLiteral("files/backup-smt-update.zip"));
        QDir().mkpath(serverFiles_.file(QStringLiteral("files")));
        QFile::remove(zip);
        // The old signature goes with the old archive. Left behind, it would answer the request of
        // a test that publishes without signing.
        QFile::remove(zip + QStringLiteral(".sig"));
        ASSERT_EQ(MakeUpdateZip(zip, entries), QString());
        if (sign) {
            // The signature covers the bytes as they are now, so a test that edits the archive
            // after publish() has a file that no longer matches.
            ASSERT_EQ(SignWithPublisherKey(keys_.path(), zip, zip + QStringLiteral(".sig")), QString());
        }
        ShareWithServers(serverFiles_.path());
    }
    void setCatalogueParam(const QString &name, const QString &value)
    {
        // Opened and closed within the call, so that this connection is not open while a session
        // works.
        auto cn = OpenTestCatalogue(prog_.file(QStringLiteral("WorkingFolder/VarnokBackup.tid")));
        SetIniParams(cn.get(), {{name, value}});
        cn->Disconnect();
    }
    QString storedParam(const QString &name)
    {
        auto cn = OpenTestCatalogue(prog_.file(QStringLiteral("WorkingFolder/VarnokBackup.tid")));
        // LoadParams() fills the process-wide parameters from the file, so GetParam() returns what
        // was stored and not what an earlier session left in memory.
        LoadParams(cn.get());
        const QString value = GetParam(name, QStringLiteral("<none>"));
        cn->Disconnect();
        return value;
    }
    // A session through its first paint.
    std::unique_ptr<TUpdaterSession> check(RecordingUpdView &view)
    {
        auto s = std::make_unique<TUpdaterSession>(view);
        // The session finds the installation through the path of its own program, so this comes
        // before FormCreate(). FormCreate() and FormPaint() together run the check to its end, and
        // tests look at the view right afterwards.
        s->OwnProgramFile = platform::FromHostPath(prog_.file(QStringLiteral("Updater")));
        s->FormCreate();
        s->FormPaint();
        return s;
    }
    // Relative path and content of what an update may touch. A failed installation has to leave
    // two equal snapshots, so files that change anyway are taken out; erase() hands back the next
    // entry, which keeps the loop's iterator valid.
    QMap<QString, QByteArray> programFiles() const
    {
        QMap<QString, QByteArray> files = FolderSnapshot(prog_.path());
        // the working folder holds the catalogue and the trace; the test writes the settings
        for (auto it = files.begin(); it != files.end();)
            it = it.key().startsWith(QLatin1String("WorkingFolder/")) || it.key() == QLatin1String("VarnokBackup.conf")
                     ? files.erase(it)
                     : std::next(it);
        return files;
    }

    // Members go in reverse order: the server ends before the folders it serves are deleted, and
    // installation_ is built on prog_, which must exist before it.
    TestDir prog_, serverFiles_, keys_, temp_, runtime_;
    QString extraSettings_;
    QByteArray savedRuntime_;
    TestInstallation installation_{prog_};
    TestCA ca_;
    TestServer server_;
    QString base_;
    TUpdActions saved_ = UpdActions();
    QStringList opened_, started_, boxes_;
};

} // namespace

TEST_F(UpdaterSessionTest, EndStatesOfTheCheck)
{
    struct Case {
        const char *reply;
        QString status;
        bool error;
        QString button; // empty: hidden
        QString isNewVerFound;
        bool lastChecked;
    };
    // Whole days: the cast drops the time of day from NowDT(), and LastCheckedUpdates is stored in
    // the same form.
    const QString today = QString::number(qint64(NowDT()));
    // The button appears for the same version and for a new one that comes with Changes. Version
    // 7.3 without Changes is announced and stored, but the button stays hidden and the day of the
    // check is not moved on. With -1 the status stops at the waiting text. FAIL500 makes the
    // server answer with an error status.
    const QList<Case> cases = {
        {R"({"ResultCode":0,"LastVer":"7.2"})", "You are using the latest version of Varnok Backup. Update is not required.",
         false, "Update", "<none>", false},
        {R"({"ResultCode":0,"LastVer":"7.20","Changes":"[7.20] Fixes> 2026\nA fix\nplain"})",
         "The new version of Varnok Backup is available: 7.20", false, "Update to version 7.20", "7.20", true},
        {R"({"ResultCode":-1,"LastVer":"7.3","Changes":"x"})", "Please wait ...", false, "", "<none>", false},
        {R"({"ResultCode":0,"LastVer":"7.3"})", "The new version of Varnok Backup is available: 7.3", false, "", "7.3",
         false},
        {"FAIL500", "Unable to check for updates. Error text: HTTP/1.1 500 Internal Server Error", true, "", "<none>",
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reply);
        // Set back for each case: the 7.20 case stores its version and today's day, which would
        // otherwise show up in the cases after it.
        setCatalogueParam(QStringLiteral("IsNewVerFound"), QStringLiteral("<none>"));
        setCatalogueParam(QStringLiteral("LastCheckedUpdates"), QStringLiteral("1"));
        setReply(c.reply);
        opened_.clear();
        RecordingUpdView view;
        auto session = check(view);
        EXPECT_EQ(view.status, c.status);
        EXPECT_EQ(view.statusError, c.error);
        EXPECT_EQ(view.buttonVisible, !c.button.isEmpty());
        if (!c.button.isEmpty()) {
            EXPECT_EQ(view.button, c.button);
        }
        EXPECT_EQ(view.grown, c.button.isEmpty() ? 105 : 0);
        EXPECT_EQ(view.appName, QStringLiteral("Varnok Backup Summit 7.2"));
        EXPECT_EQ(view.currentVersion, QStringLiteral("You are using"));
        EXPECT_EQ(view.logo, QStringLiteral("QKSmt"));
        // Closed before the test reads the catalogue through a connection of its own.
        session->FormClose();
        EXPECT_EQ(storedParam(QStringLiteral("IsNewVerFound")), c.isNewVerFound);
        EXPECT_EQ(storedParam(QStringLiteral("LastCheckedUpdates")), c.lastChecked ? today : QStringLiteral("1"));
        // a failed check opens the version-history page
        EXPECT_EQ(opened_, c.error ? QStringList{"https://site.example/en/backup-history-Smt.html"} : QStringList{});
        // Of the cases above just 7.20 passes this: the -1 reply has Changes as well, but no
        // button. Its three lines become a heading joined with the first fix, an empty line and
        // the plain line.
        if (QString(c.reply).contains(QLatin1String("Changes")) && !c.error && view.buttonVisible) {
            EXPECT_EQ(view.memoText(),
                      QStringLiteral("The list of changes made to the program after your version is shown below.\n"
                                     "If you want to update the current version, click on the corresponding button at "
                                     "the bottom of the window.\n\nFixes> 2026   A fix\n\nplain"));
        }
    }

    // "never remind" leaves the day of the last check alone
    setCatalogueParam(QStringLiteral("RemindCheckUpdatesEveryDays"), QStringLiteral("-1"));
    // With the reminder at 7 days a reply with Changes moves the day on, as 7.20 did; the 1
    // checked below is the value the last loop case wrote.
    setReply(R"({"ResultCode":0,"LastVer":"7.3","Changes":"x"})");
    RecordingUpdView view;
    check(view)->FormClose();
    EXPECT_EQ(storedParam(QStringLiteral("LastCheckedUpdates")), QStringLiteral("1"));
}

TEST_F(UpdaterSessionTest, ACertificateOfAnotherAuthorityIsRefused)
{
    TestCA other;
    ASSERT_TRUE(other.ok());
    TestServer impostor;
    // The certificate is issued for the same name, update, as the right server's; what differs is
    // its issuer, which is not the one in the ExtraCAFile of the settings.
    writeSettings(startServer(impostor, other.serverCertificate(QStringLiteral("update"))));
    RecordingUpdView view;
    check(view)->FormClose();
    EXPECT_TRUE(view.statusError);
    EXPECT_TRUE(view.status.startsWith(QStringLiteral("Unable to check for updates. Error text: "))) << view.status.toStdString();
    EXPECT_FALSE(view.buttonVisible);
}

TEST_F(UpdaterSessionTest, FreeEditionAndMissingMainProgram)
{
    // The product name is read from the main program's file. The catalogue still says Smt, yet the
    // Free name decides.
    prog_.write(QStringLiteral("VarnokBackup"), ProgramFileBytes(QStringLiteral("Varnok Backup Meadow Free"), "7.2.0.0"));
    RecordingUpdView free;
    check(free);
    EXPECT_EQ(free.status, QStringLiteral("The Free version cannot update automatically. Please update it manually."));
    EXPECT_TRUE(free.statusError);
    EXPECT_EQ(free.logo, QStringLiteral("QKLumen"));
    EXPECT_EQ(free.grown, 105);

    QFile::remove(prog_.file(QStringLiteral("VarnokBackup")));
    RecordingUpdView missing;
    check(missing);
    EXPECT_TRUE(missing.statusError);
    EXPECT_TRUE(missing.status.startsWith(QStringLiteral("File \""))) << missing.status.toStdString();
}

TEST_F(UpdaterSessionTest, ACatalogueWithoutKeyIsOpenedOnceWithoutEncryption)
{
    const QString tid = prog_.file(QStringLiteral("WorkingFolder/VarnokBackup.tid"));
    struct Case {
        const char *what;
        QByteArray python; // writes the file named by sys.argv[1]
        QString status;    // empty: the check went on
    };
    const QList<Case> cases = {
        {"a plain SQLite catalogue",
         "import sqlite3, sys\n"
         "c = sqlite3.connect(sys.argv[1])\n"
         "c.execute('CREATE TABLE Ini (name TEXT, value TEXT)')\n"
         "c.executemany('INSERT INTO Ini VALUES (?, ?)', [('Edition', 'Smt'), ('Lang', 'en')])\n"
         "c.commit()\n",
         QString()},
        {"a file that is no catalogue", "open(__import__('sys').argv[1], 'wb').write(b'x' * 4096)\n",
         QStringLiteral("Error: Unable to connect to \"")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The catalogue from SetUp goes first: sqlite3.connect() would otherwise open that file
        // instead of making a new one.
        QFile::remove(tid);
        QProcess py;
        py.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromUtf8(c.python), tid});
        ASSERT_TRUE(py.waitForFinished(30000));
        ASSERT_EQ(py.exitCode(), 0);
        RecordingUpdView view;
        check(view)->FormClose();
        const QString trace = QString::fromUtf8(prog_.read(QStringLiteral("WorkingFolder/trace.log")));
        // One retry without the key, whether it succeeds or not. The second case shows that a file
        // which cannot be opened either way does not lead to a loop.
        EXPECT_EQ(trace.count(QStringLiteral("Trying to connect without encryption")), 1);
        if (c.status.isEmpty()) {
            EXPECT_TRUE(trace.contains(QStringLiteral("Updater: Database not encrypted!")));
            EXPECT_EQ(view.button, QStringLiteral("Update"));
        } else {
            EXPECT_TRUE(view.status.startsWith(c.status)) << view.status.toStdString();
            EXPECT_EQ(view.grown, 0) << "the error stops before the last step";
        }
        // Removed so that the next case counts its own lines alone.
        QFile::remove(prog_.file(QStringLiteral("WorkingFolder/trace.log")));
    }
}

TEST_F(UpdaterSessionTest, TheWindowInBothLanguagesClosesByItsButtonAndAFailureEndsTheWait)
{
    // Here the session runs inside a real window, on events. Its program path has to be set before
    // show(), because the first paint starts the check; the wait then lets events run until the
    // label has a text.
    const auto shown = [this](TMainFormUpd &window) {
        window.Session().OwnProgramFile = platform::FromHostPath(prog_.file(QStringLiteral("Updater")));
        window.show();
        return QTest::qWaitFor([&] { return window.lblText->isVisible() && !window.lblText->text().isEmpty(); }, 20000);
    };
    for (const QString lang : {QStringLiteral("en"), QStringLiteral("ru")}) {
        SCOPED_TRACE(lang.toStdString());
        setCatalogueParam(QStringLiteral("Lang"), lang);
        TMainFormUpd window;
        ASSERT_TRUE(shown(window));
        EXPECT_EQ(window.lblAppName->text(), QStringLiteral("Varnok Backup Summit 7.2"));
        EXPECT_FALSE(window.ImgLogo96_Smt->pixmap().isNull()) << "the logo is a picture";
        EXPECT_TRUE(window.btnClose->isVisible());
        EXPECT_EQ(window.btnClose->text(), lang == QLatin1String("en") ? QStringLiteral("Close") : QStringLiteral("Закрыть"));
        // The caption in the window's language.
        EXPECT_EQ(window.windowTitle(),
                  lang == QLatin1String("en") ? QStringLiteral("Updater") : QStringLiteral("Программа обновления"));
        EXPECT_TRUE(SaveTestShot(&window, QStringLiteral("MainFormUpd_") + lang));
        window.btnClose->click();
        EXPECT_FALSE(window.isVisible());
    }

    // Without the main program the check stops before it knows the program's name.
    QFile::remove(prog_.file(QStringLiteral("VarnokBackup")));
    TMainFormUpd window;
    ASSERT_TRUE(shown(window));
    // The label's red style is the window's form of an error status.
    EXPECT_EQ(window.lblText->styleSheet(), QStringLiteral("color: red;"));
    EXPECT_NE(window.lblAppName->text(), QStringLiteral("Please wait ..."));
    EXPECT_TRUE(SaveTestShot(&window, QStringLiteral("MainFormUpd_failure")));
    window.btnClose->click();
    EXPECT_FALSE(window.isVisible());
}

TEST_F(UpdaterSessionTest, InstallsAVerifiedArchiveAndStartsTheNewProgram)
{
    const QString p = kUpdTestProduct + QLatin1Char('/');
    // The first folder of each name is the product's and is dropped on unpacking, so lib/extra.txt
    // arrives directly below the program folder.
    publish({{p + "VarnokBackup", ProgramFileBytes(kUpdTestProduct, "7.3.0.0", "new program"), QDateTime(), 0755},
             {p + "lib/extra.txt", "extra"}});
    setReply(R"({"ResultCode":0,"LastVer":"7.3","Changes":"x"})");
    RecordingUpdView view;
    auto session = check(view);
    ASSERT_TRUE(view.buttonVisible);
    // The one button has two jobs. This click installs and sets ButtonTag to 1, after which the
    // next click starts the new program and closes the window.
    session->btnUpdateClick();
    EXPECT_FALSE(view.hasRedLine()) << view.memoText().toStdString();
    EXPECT_EQ(session->ButtonTag, 1);
    EXPECT_EQ(view.button, QStringLiteral("Run the program"));
    EXPECT_EQ(view.appName, QStringLiteral("Varnok Backup Summit 7.3"));
    EXPECT_EQ(view.status, QStringLiteral("The operation is complete"));
    EXPECT_FALSE(view.busy);
    const QMap<QString, QByteArray> files = programFiles();
    EXPECT_EQ(files.value("VarnokBackup"), ProgramFileBytes(kUpdTestProduct, "7.3.0.0", "new program"));
    EXPECT_EQ(files.value("lib/extra.txt"), QByteArray("extra"));
    EXPECT_TRUE(view.memoText().endsWith(QStringLiteral("Added:     1\nUpdated:   1"))) << view.memoText().toStdString();
    // the archive's private folder is gone
    EXPECT_TRUE(QDir(temp_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());

    session->btnUpdateClick();
    // The command is one string, so the path is quoted in case a folder name holds a space.
    EXPECT_EQ(started_, QStringList{QLatin1Char('"') + prog_.file(QStringLiteral("VarnokBackup")) + QLatin1Char('"')});
    EXPECT_TRUE(view.closed);
    session->FormClose();
}

TEST_F(UpdaterSessionTest, FailedInstallationsLeaveTheProgramFolderUntouched)
{
    const QString p = kUpdTestProduct + QLatin1Char('/');
    const QList<UpdZipEntry> good = {{p + "VarnokBackup", ProgramFileBytes(kUpdTestProduct, "7.3.0.0", "new")},
                                     {p + "lib/extra.txt", "extra"}};
    const QString zip = serverFiles_.file(QStringLiteral("files/backup-smt-update.zip"));
    struct Case {
        const char *what;
        // Runs before check(), because it may change the catalogue or the settings that the
        // session reads.
        std::function<void()> arrange;
        QString redLine; // a part of the red memo line
    };
    // Each case breaks one thing. Tampered and truncated change the archive once it is signed.
    // Unsigned has no .sig file, and the request for it gets a 404. The @ text is 18 bytes, below
    // the 2048 from which a reply counts as an archive, so it is shown as the server's message. A
    // catalogue at 7.4 outranks a program at 7.3.
    const QList<Case> cases = {
        {"tampered",
         [&] {
             publish(good);
             QFile f(zip);
             f.open(QIODevice::ReadWrite);
             // One byte is overwritten in place; the length stays the same, so it is the signature
             // check that has to notice.
             f.seek(40);
             f.write("X");
         },
         "signature"},
        {"unsigned", [&] { publish(good, false); }, "404"},
        {"truncated",
         [&] {
             publish(good);
             QFile f(zip);
             f.resize(f.size() / 2);
         },
         "signature"},
        {"\"@\" error",
         [&] {
             publish(good);
             QFile f(zip);
             f.open(QIODevice::WriteOnly | QIODevice::Truncate);
             f.write("@No update for you");
         },
         "No update for you"},
        {"a name leaving the folder", [&] { publish({good[0], {"../escaped.txt", "out"}}); }, "Unable to extract"},
        {"a catalogue newer than the new program", [&] {
             publish(good);
             setCatalogueParam(QStringLiteral("DBVer"), QStringLiteral("7.4"));
         },
         "older than the catalogue"},
        {"an edition without an archive", [&] {
             // The installed program's name is unchanged, so the check still offers the update;
             // the archive is chosen by the edition in the catalogue, and this one has none.
             publish(good);
             setCatalogueParam(QStringLiteral("Edition"), QStringLiteral("Lumen"));
         },
         "ArchiveFile stream create error. ArchiveFile=\""},
        {"no publisher key", [&] {
             // The empty text is an explicit choice of no key, unlike leaving the argument out.
             publish(good);
             writeSettings(base_, QString());
         },
         "No publisher key"},
    };
    setReply(R"({"ResultCode":0,"LastVer":"7.3","Changes":"x"})");
    // Taken once for the whole list: no case may change the folder, so a change shows first in the
    // case that made it.
    const QMap<QString, QByteArray> before = programFiles();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange();
        RecordingUpdView view;
        auto session = check(view);
        session->btnUpdateClick();
        EXPECT_TRUE(view.hasRedLine());
        EXPECT_TRUE(view.memoText().contains(c.redLine)) << view.memoText().toStdString();
        EXPECT_EQ(session->ButtonTag, 0);
        EXPECT_EQ(SnapshotText(programFiles()), SnapshotText(before));
        EXPECT_FALSE(QFile::exists(prog_.path() + QStringLiteral("/../escaped.txt")));
        session->FormClose();
        // Undoes what arrange() may have changed, whichever case it was, so the next one starts
        // from the same installation. The archive is published anew by each case.
        setCatalogueParam(QStringLiteral("DBVer"), QStringLiteral("7.2"));
        setCatalogueParam(QStringLiteral("Edition"), QStringLiteral("Smt"));
        writeSettings(base_);
    }
}

// Replies without end, or that never end, stop at their bounds with a text
// naming the server; a partial archive is removed.
TEST_F(UpdaterSessionTest, EndlessOrSlowRepliesOfTheUpdateServerStopAtTheirBounds)
{
    // The limits are shared by the process and small here so that the test ends soon; the old ones
    // are put back at the end.
    const TUpdTransferLimits saved = UpdTransferLimits();
    UpdTransferLimits().archiveBytes = 1024 * 1024;
    UpdTransferLimits().infoDeadlineMs = 1500;
    const TestCA::Server cert = ca_.serverCertificate(QStringLiteral("update"));
    struct Case {
        const char *fault;
        bool install; // the fault is the archive's
        QString text;
    };
    // The reply to the check keeps its usual bound, 512 * 1024 = 524288 bytes. The archive's is
    // the 1024 * 1024 = 1048576 set above. The deadline of 1500 ms is reported in whole seconds,
    // as 2.
    const QList<Case> cases = {
        {"/update/GetUpdateInfo.php=endless", false, QStringLiteral(" is larger than 524288 bytes.")},
        {"/update/GetUpdateInfo.php=trickle", false, QStringLiteral(" did not end within 2 s.")},
        {"/update/GetUpdate.php=endless", true, QStringLiteral(" is larger than 1048576 bytes.")},
    };
    const QString p = kUpdTestProduct + QLatin1Char('/');
    publish({{p + "VarnokBackup", ProgramFileBytes(kUpdTestProduct, "7.3.0.0", "new")}});
    setReply(R"({"ResultCode":0,"LastVer":"7.3","Changes":"x"})");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fault);
        TestServer hostile;
        const QString base = startServer(hostile, cert, {QStringLiteral("--fault"), QLatin1String(c.fault)});
        writeSettings(base);
        const QString server = QStringLiteral("The reply of ") + QUrl(base).authority();
        RecordingUpdView view;
        auto session = check(view);
        if (c.install) {
            ASSERT_TRUE(view.buttonVisible) << view.status.toStdString();
            session->btnUpdateClick();
            EXPECT_TRUE(view.hasRedLine());
            EXPECT_TRUE(view.memoText().contains(server + c.text)) << view.memoText().toStdString();
            QStringList left;
            // Searched through the subfolders and with hidden files, as the download has a folder
            // of its own below the temporary one.
            for (QDirIterator it(temp_.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();)
                left << it.next();
            EXPECT_TRUE(left.filter(QStringLiteral("backup-smt-update.zip")).isEmpty()) << left.join(' ').toStdString();
        } else {
            // In the first two cases the check itself fails, so there is no button to click.
            EXPECT_TRUE(view.statusError);
            EXPECT_EQ(view.status, QStringLiteral("Unable to check for updates. Error text: ") + server + c.text);
        }
        session->FormClose();
    }
    UpdTransferLimits() = saved;
    writeSettings(base_);
}

namespace {

const QString kUpdUnit = QStringLiteral("VarnokBackupSummit.service");

// The real main program runs from the program folder and the service runs
// under the systemd stand-in; the update goes through the updater's window.
class UpdaterEndToEndTest : public UpdaterSessionTest {
protected:
    // units_ is declared before bus_ and so is ready when its path is used here.
    explicit UpdaterEndToEndTest(bool busForEveryUser = false) : bus_(units_.path(), busForEveryUser) {}
    void SetUp() override
    {
        ASSERT_TRUE(bus_.startError().isEmpty()) << qPrintable(bus_.startError());
        // The base SetUp writes these lines into the settings, so they have to be there before it
        // is called.
        extraSettings_ = QStringLiteral("ServiceUnitFolder=") + units_.path() + QStringLiteral("\nSevenZipLibrary=")
                         + prog_.file(QStringLiteral("lib7z.so")) + QLatin1Char('\n');
        UpdaterSessionTest::SetUp();
        UpdActions() = saved_; // the real start of the new program
        UpdTimings() = TUpdTimings{20, 200, 200, 500, 20, 250};
        bus_.control(QStringLiteral("SetTransitionMs"), {300u});
        // The unit file is in place before the unit is made active, and the active state is what
        // gives the updater a service to stop.
        units_.write(kUpdUnit, SystemdStandIn::UnitFile(QStringLiteral("Varnok Backup Summit")));
        bus_.control(QStringLiteral("SetActiveState"), {kUpdUnit, QStringLiteral("active")});
        prog_.write(QStringLiteral("lib7z.so"), "not a library");
        prog_.write(QStringLiteral("BackupService/Svcwarden"), "the service manager");
        // Replaces the small fake file of the base SetUp with the built program, since this
        // fixture really runs it.
        prog_.write(QStringLiteral("VarnokBackup"), mainProgramAt(QStringLiteral("7.2")));
        // the running program opens the catalogue: it must be of its schema
        setCatalogueParam(QStringLiteral("DBVer"), QStringLiteral("7.1"));
        QFile::setPermissions(prog_.file(QStringLiteral("VarnokBackup")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // older than the archive's entry: a file of the same time would be skipped
        QFile old(prog_.file(QStringLiteral("VarnokBackup")));
        // setFileTime() needs an open file, and ReadWrite opens it without emptying it.
        old.open(QIODevice::ReadWrite);
        old.setFileTime(QDateTime(QDate(2024, 1, 1), QTime(0, 0)), QFileDevice::FileModificationTime);
        // the running service's buffers, which the main program opens when it sees it running
        const TGlobalVariables saved = GV;
        // GV takes the main program's values for the one call of SharedMemorySuffix(), so that the
        // buffers get the name that program looks for; then the test's own values return.
        GV.ShortAbbr = QStringLiteral("QKSmt");
        GV.WorkPath = platform::FromHostPath(prog_.path()) + QStringLiteral("\\WorkingFolder\\");
        buffers_ = std::make_unique<FakeService>(SharedMemorySuffix());
        GV = saved;
        buffers_->create();
    }
    void TearDown() override
    {
        // ends the copy the window started, if it still runs
        platform::SendCopyData(QStringLiteral("TMainFormSmt"), platform::CopyDataFromText(QStringLiteral("NeedClose")));
        // The copy started by the test itself had its chance to close; what is left of it is
        // killed and reaped.
        if (running_.state() != QProcess::NotRunning) {
            running_.kill();
            running_.waitForFinished();
        }
        // The new copy, started by the updater and not a child of the test,
        // takes a close that arrives while it starts once its window is up:
        // its folder stays until it has ended (a copy that cannot end is
        // killed), so that no copy outlives the test.
        const QString program = prog_.file(QStringLiteral("VarnokBackup"));
        if (!QTest::qWaitFor([&] { return runningFrom(program).isEmpty(); }, 30000))
            for (pid_t pid : runningFrom(program))
                ::kill(pid, SIGKILL);
        EXPECT_TRUE(QTest::qWaitFor([&] { return runningFrom(program).isEmpty(); }, 10000)) << "a killed copy still runs";
        // Last, because it sets the runtime folder back, and the message above needs that folder
        // to find the program.
        UpdaterSessionTest::TearDown();
    }
    // The processes whose program file is path (also once replaced).
    static QList<pid_t> runningFrom(const QString &path)
    {
        const QString target = QFileInfo(path).absoluteFilePath();
        return ProcessesWhere([&target](const QString &procFolder) {
            // Linux appends (deleted) to the exe link once the file has been removed or replaced.
            // Without cutting it off, the old copy would not be found after an installation.
            QString exe = QFile::symLinkTarget(procFolder + QStringLiteral("/exe"));
            exe.remove(QStringLiteral(" (deleted)"));
            return exe == target;
        });
    }
    // The started program's window is up: its socket listens from the moment
    // it holds the lock, before the catalogue is opened and checked, and the
    // updater reads the catalogue only once the start is done.
    bool programWindowUp() const { return prog_.read(QStringLiteral("WorkingFolder/trace.log")).contains("InitMF(12)"); }
    // The built main program with its version block saying major.minor.
    static QByteArray mainProgramAt(const QString &version)
    {
        QFile f(ProgramDir() + QStringLiteral("/VarnokBackup"));
        f.open(QIODevice::ReadOnly);
        QByteArray bytes = f.readAll();
        const QByteArray built = "ProductVersion=" VARNOK_UPDATER_BUILT_VERSION "\n";
        QByteArray wanted = "ProductVersion=" + version.toLatin1() + ".0.0";
        wanted = wanted.leftJustified(built.size() - 1, '\0') + '\n';
        const qsizetype at = bytes.indexOf(built);
        if (at >= 0 && wanted.size() == built.size())
            bytes.replace(at, built.size(), wanted);
        return bytes;
    }

    // The archive, made with zip, holds the main program at 7.3, signed by the test.
    void publishMainProgram73()
    {
        TestDir build;
        build.write(kUpdTestProduct + QStringLiteral("/VarnokBackup"), mainProgramAt(QStringLiteral("7.3")));
        // Set before packing: zip stores the permissions, and the installed program has to be
        // executable.
        QFile::setPermissions(build.file(kUpdTestProduct + QStringLiteral("/VarnokBackup")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
        QDir().mkpath(serverFiles_.file(QStringLiteral("files")));
        const QString zip = serverFiles_.file(QStringLiteral("files/backup-smt-update.zip"));
        QProcess zipper;
        // zip records names relative to its working folder, so they start with the product's
        // folder as the installer expects.
        zipper.setWorkingDirectory(build.path());
        zipper.start(QStringLiteral("zip"), {QStringLiteral("-qr"), zip, kUpdTestProduct});
        ASSERT_TRUE(zipper.waitForFinished(30000));
        ASSERT_EQ(zipper.exitCode(), 0);
        ASSERT_EQ(SignWithPublisherKey(keys_.path(), zip, zip + QStringLiteral(".sig")), QString());
        ShareWithServers(serverFiles_.path());
        setReply(R"({"ResultCode":0,"LastVer":"7.3","Changes":"[7.3] Faster> 2026\nThe update"})");
    }

    TestDir units_;
    SystemdStandIn bus_;
    QProcess running_;
    std::unique_ptr<FakeService> buffers_;
};

} // namespace

TEST_F(UpdaterEndToEndTest, StopsTheServiceClosesTheProgramInstallsAndStartsTheNewOne)
{
    publishMainProgram73();

    // the main program at 7.2 runs
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("VARNOK_MSGBOX_LOG"), serverFiles_.file(QStringLiteral("running-boxes.txt")));
    running_.setProcessEnvironment(env);
    running_.start(prog_.file(QStringLiteral("VarnokBackup")), {});
    ASSERT_TRUE(QTest::qWaitFor([] { return QFile::exists(platform::CopyDataSocketPath(QStringLiteral("TMainFormSmt"))); },
                                20000))
        << running_.readAll().toStdString() << prog_.read(QStringLiteral("WorkingFolder/trace.log")).toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return programWindowUp(); }, 30000))
        << prog_.read(QStringLiteral("WorkingFolder/trace.log")).toStdString();

    TMainFormUpd window;
    window.Session().OwnProgramFile = platform::FromHostPath(prog_.file(QStringLiteral("Updater")));
    window.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.btnUpdate->isVisible(); }, 20000)) << qPrintable(window.lblText->text());
    EXPECT_EQ(window.btnUpdate->text(), QStringLiteral("Update to version 7.3"));
    EXPECT_EQ(window.lblAppName->text(), QStringLiteral("Varnok Backup Summit 7.2"));
    SaveTestShot(&window, QStringLiteral("MainFormUpd"));

    // click() returns after the handler has run, and with it the installation, so the button can
    // be checked without waiting.
    window.btnUpdate->click();
    EXPECT_TRUE(boxes_.isEmpty()) << qPrintable(boxes_.join('\n'));
    EXPECT_EQ(window.Session().ButtonTag, 1) << qPrintable(window.memHistory->toPlainText());
    EXPECT_EQ(window.btnUpdate->text(), QStringLiteral("Run the program"));
    EXPECT_EQ(window.lblAppName->text(), QStringLiteral("Varnok Backup Summit 7.3"));
    // the service was stopped and the running program closed on "NeedClose"
    EXPECT_TRUE(bus_.calls().join('\n').contains(QStringLiteral("StopUnit ") + kUpdUnit)) << qPrintable(bus_.calls().join('\n'));
    // waitForFinished() returns false for a process that has already ended, so its state is asked
    // first.
    ASSERT_TRUE(running_.state() == QProcess::NotRunning || running_.waitForFinished(20000)) << prog_.read(QStringLiteral("WorkingFolder/trace.log")).toStdString();
    EXPECT_EQ(running_.exitCode(), 0);
    QFile installed(prog_.file(QStringLiteral("VarnokBackup")));
    ASSERT_TRUE(installed.open(QIODevice::ReadOnly));
    EXPECT_EQ(installed.readAll(), mainProgramAt(QStringLiteral("7.3")));
    EXPECT_TRUE(QFileInfo(installed).isExecutable());
    SaveTestShot(&window, QStringLiteral("MainFormUpd-installed"));

    // "Run the program" starts the new main program and closes the window
    window.btnUpdate->click();
    EXPECT_FALSE(window.isVisible());
    ASSERT_TRUE(QTest::qWaitFor([] { return QFile::exists(platform::CopyDataSocketPath(QStringLiteral("TMainFormSmt"))); },
                                20000));
    // The answer 1 comes from the new program itself, so it is up and takes messages; this also
    // ends it.
    qint64 result = 0;
    EXPECT_TRUE(platform::SendCopyData(QStringLiteral("TMainFormSmt"), platform::CopyDataFromText(QStringLiteral("NeedClose")),
                                       &result));
    EXPECT_EQ(result, 1);
}

namespace {

// The update as pkexec runs it: the updater as the superuser on behalf of the
// user who asked for it (PKEXEC_UID, with pkexec's cleared environment: no
// runtime folder), the running program as that user, a throwaway account.
class UpdaterElevatedTest : public UpdaterEndToEndTest {
protected:
    // The bus is opened for every user, since the main program runs under another account here.
    UpdaterElevatedTest() : UpdaterEndToEndTest(true) {}
    void SetUp() override
    {
        UpdaterEndToEndTest::SetUp();
        // The skip ends SetUp but TearDown still runs. user_ is empty at this point, and that
        // tells TearDown there is no account to remove.
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs the superuser to act for another account";
        // The process id keeps the names of parallel runs apart; process 4711 makes vupd4711.
        user_ = QStringLiteral("vupd%1").arg(::getpid());
        ASSERT_EQ(QProcess::execute(QStringLiteral("useradd"), {QStringLiteral("-M"), QStringLiteral("-d"), home_.path(),
                                                               QStringLiteral("-s"), QStringLiteral("/usr/sbin/nologin"), user_}),
                  0);
        ASSERT_TRUE(platform::LookUpAccount(user_, account_));
        // the user's program folder: readable by everybody, its working folder the user's own
        QFile::setPermissions(prog_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther
                                                | QFile::ExeOther);
        QFile::setPermissions(prog_.file(QStringLiteral("VarnokBackup")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
        const QString owner = user_ + QLatin1Char(':') + QString::number(account_.gid);
        for (const QString &path : {prog_.file(QStringLiteral("WorkingFolder")), home_.path()})
            ASSERT_EQ(QProcess::execute(QStringLiteral("chown"), {QStringLiteral("-R"), owner, path}), 0);
        // the running service's buffers are open to the user as the real service's are
        buffers_->call(QStringLiteral("access 600 - ") + user_);
        // Where the account's programs keep their socket once the variable is unset on the next
        // line, for instance /tmp/varnok-1001. Up to here the base SetUp worked with a folder of
        // the test's own.
        userRuntime_ = QStringLiteral("/tmp/varnok-%1").arg(account_.uid);
        qunsetenv("VARNOK_RUNTIME_DIR");
        // Set last: the preparation above is done as the superuser itself, without a user behind
        // it.
        qputenv("PKEXEC_UID", QByteArray::number(account_.uid));
    }
    void TearDown() override
    {
        if (!user_.isEmpty()) {
            // the programs of the account end on "NeedClose", which they take from the superuser
            platform::SendCopyData(QStringLiteral("TMainFormSmt"), platform::CopyDataFromText(QStringLiteral("NeedClose")));
            // The mutex is gone when the program has ended, whichever copy it was. The updater
            // starts the second one, so the test has no process object for it.
            EXPECT_TRUE(QTest::qWaitFor(
                [] { return !platform::NamedMutex::exists(UpdEditionValues(QStringLiteral("QKSmt")).MutexName); }, 20000));
            // a program of the account left running by a failure ends here
            if (userProgram_.Pid() > 0 && !userProgram_.WaitForEnd(0)) {
                ::kill(userProgram_.Pid(), SIGKILL);
                userProgram_.WaitForEnd(10000);
            }
            // The restarted program is known by its socket alone, so its process id is asked from
            // there. The comparison with 0 matters: kill() with 0 would signal the test's own
            // process group.
            if (const pid_t restarted = listenerOf(userSocket()); restarted > 0)
                ::kill(restarted, SIGKILL);
            qunsetenv("PKEXEC_UID");
            // userdel refuses while a process of the account is still running, so it is tried
            // again for up to 10 s.
            EXPECT_TRUE(QTest::qWaitFor([this] { return QProcess::execute(QStringLiteral("userdel"), {user_}) == 0; }, 10000));
            // The account's runtime folders, ours and Qt's (made where no session
            // gives one), made by its programs: only ones that account owns go,
            // before a later account gets its id.
            for (const QString &folder : {userRuntime_, QDir::tempPath() + QStringLiteral("/runtime-") + user_})
                if (QFileInfo(folder).ownerId() == account_.uid)
                    RemoveTreeInside(QFileInfo(folder).path(), folder);
        }
        UpdaterEndToEndTest::TearDown();
    }
    // The program as the account, started as its desktop session would.
    void startProgramAsTheUser()
    {
        platform::ChildOptions options;
        options.account = &account_;
        options.workDir = prog_.path();
        options.environment = {"VARNOK_RUNTIME_DIR", "XDG_RUNTIME_DIR", "PKEXEC_UID", "QT_QPA_PLATFORM=offscreen",
                               "VARNOK_MSGBOX_LOG=" + QFile::encodeName(home_.file(QStringLiteral("boxes.txt")))};
        ASSERT_EQ(userProgram_.Start({prog_.file(QStringLiteral("VarnokBackup"))}, options), 0);
    }
    // The same path that CopyDataSocketPath() gives the superuser once PKEXEC_UID is set; the test
    // checks this.
    QString userSocket() const { return userRuntime_ + QStringLiteral("/TMainFormSmt.sock"); }
    // The process that listens on a local socket, or 0.
    static pid_t listenerOf(const QString &socketPath)
    {
        // SO_PEERCRED tells who is at the other end of a local socket, and for a connection made
        // here that is the process that listens. If the connection or the call fails, the result
        // is 0, which the caller takes as nobody.
        QLocalSocket socket;
        socket.connectToServer(socketPath);
        if (!socket.waitForConnected(3000))
            return 0;
        struct ucred peer = {};
        socklen_t size = sizeof peer;
        return ::getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 ? peer.pid : 0;
    }

    TestDir home_;
    QString user_, userRuntime_;
    platform::ChildAccount account_;
    platform::Child userProgram_;
};

} // namespace

TEST_F(UpdaterElevatedTest, ClosesTheUsersProgramAndStartsTheNewOneAsThatUser)
{
    publishMainProgram73();
    startProgramAsTheUser();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(userSocket()); }, 20000))
        << prog_.read(QStringLiteral("WorkingFolder/trace.log")).toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return programWindowUp(); }, 30000))
        << prog_.read(QStringLiteral("WorkingFolder/trace.log")).toStdString();
    // the superuser finds the user's program where that user keeps it
    EXPECT_EQ(platform::CopyDataSocketPath(QStringLiteral("TMainFormSmt")), userSocket());
    EXPECT_EQ(platform::CheckRuntimeDir(), QString());

    TMainFormUpd window;
    window.Session().OwnProgramFile = platform::FromHostPath(prog_.file(QStringLiteral("Updater")));
    window.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.btnUpdate->isVisible(); }, 20000)) << qPrintable(window.lblText->text());
    window.btnUpdate->click();
    EXPECT_TRUE(boxes_.isEmpty()) << qPrintable(boxes_.join('\n'));
    // Fatal, because the second click below would otherwise install again instead of starting the
    // program.
    ASSERT_EQ(window.Session().ButtonTag, 1) << qPrintable(window.memHistory->toPlainText());
    // "NeedClose" reached the user's program, which ended before its file was replaced
    ASSERT_TRUE(userProgram_.WaitForEnd(20000)) << prog_.read(QStringLiteral("WorkingFolder/trace.log")).toStdString()
                                                 << home_.read(QStringLiteral("boxes.txt")).toStdString();
    EXPECT_EQ(userProgram_.ExitCode(), 0);
    EXPECT_EQ(prog_.read(QStringLiteral("VarnokBackup")), mainProgramAt(QStringLiteral("7.3")));

    // "Run the program" starts the new program as the user, never as the superuser
    window.btnUpdate->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(userSocket()); }, 20000))
        << prog_.read(QStringLiteral("WorkingFolder/trace.log")).toStdString();
    // The socket file belongs to the account that created it, which shows who the new program runs
    // as.
    EXPECT_EQ(QFileInfo(userSocket()).ownerId(), account_.uid);
    // -1 cannot be mistaken for the expected 0, so that has to come from the program's answer.
    qint64 refused = -1;
    EXPECT_TRUE(platform::SendCopyData(QStringLiteral("TMainFormSmt"), platform::CopyDataFromText(QStringLiteral("-minimize#")),
                                       &refused));
    EXPECT_EQ(refused, 0) << "from the superuser the program takes \"NeedClose\" alone";
    qint64 result = 0;
    EXPECT_TRUE(platform::SendCopyData(QStringLiteral("TMainFormSmt"), platform::CopyDataFromText(QStringLiteral("NeedClose")),
                                       &result));
    EXPECT_EQ(result, 1);
    // The answer 1 can arrive before the program has ended, so the test waits for its mutex to go.
    EXPECT_TRUE(QTest::qWaitFor([] { return !platform::NamedMutex::exists(UpdEditionValues(QStringLiteral("QKSmt")).MutexName); },
                                20000));
}

TEST_F(UpdaterSessionTest, AnElevatedUpdaterWithoutAKnownUserInstallsNothing)
{
    setReply(R"({"ResultCode":0,"LastVer":"7.3","Changes":"x"})");
    publish({{kUpdTestProduct + QStringLiteral("/VarnokBackup"), "new program"}});
    const QMap<QString, QByteArray> before = programFiles();
    RecordingUpdView view;
    // The check runs before PKEXEC_UID is set, so what is refused below is the installation and
    // not the check.
    auto session = check(view);
    if (::geteuid() != 0)
        GTEST_SKIP() << "pkexec's variable counts only for the superuser";
    // One value is no number. The other is a number that fits into 32 bits, 96 below 4294967296,
    // but is not expected to belong to an account.
    for (const char *uid : {"not a number", "4294967200"}) {
        qputenv("PKEXEC_UID", uid);
        session->btnUpdateClick();
        EXPECT_TRUE(view.statusError);
        EXPECT_EQ(view.status, QStringLiteral("The updater runs with administrator rights, but the user who started it cannot be "
                                              "determined. The update was not installed."));
        EXPECT_EQ(session->ButtonTag, 0);
        EXPECT_EQ(SnapshotText(programFiles()), SnapshotText(before));
        EXPECT_TRUE(started_.isEmpty());
    }
    // Without this the later tests in the process would see the variable.
    qunsetenv("PKEXEC_UID");
    session->FormClose();
}

TEST(UpdaterProgram, ASecondStartLeavesTheFirstWindowAndEnds)
{
    TestDir dir;
    QFile::copy(ProgramDir() + QStringLiteral("/Updater"), dir.file(QStringLiteral("Updater")));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Both copies share one runtime folder, apart from an updater already running on this machine;
    // through it the second start can find the first.
    env.insert(QStringLiteral("VARNOK_RUNTIME_DIR"), dir.file(QStringLiteral("rt")));
    env.insert(QStringLiteral("VARNOK_MSGBOX_LOG"), dir.file(QStringLiteral("boxes.txt")));
    QProcess first, second;
    first.setProcessEnvironment(env);
    second.setProcessEnvironment(env);
    first.start(dir.file(QStringLiteral("Updater")), {});
    // CopyDataSocketPath() answers for the test's own runtime folder, so just the file name is
    // taken and put into rt.
    const QString socket = dir.file(QStringLiteral("rt/")) + QFileInfo(platform::CopyDataSocketPath(QStringLiteral("TMainFormUpd"))).fileName();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(socket); }, 20000));
    second.start(dir.file(QStringLiteral("Updater")), {});
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);
    first.kill();
    first.waitForFinished();
}
