// The update check against a real HTTPS server: the Updater compared,
// downloaded, dated, its appended signature checked and started (a
// recording program stands in for it); refused downloads, an unreachable
// server, a folder the user may not write, a refused elevation; the reminder.
#include "support/CatalogueFixture.h"

#include "support/FileOpsSupport.h"
#include "support/RecordedCalls.h"
#include "support/TestCA.h"
#include "support/TestServer.h"

#include "catalogue/startup/DataModule.h"
#include "catalogue/stores/Params.h"
#include "catalogue/startup/UpdateCheck.h"
#include "foundation/diagnostics/BusyPanel.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/diagnostics/MessageBoxes.h"
#include "foundation/net/SignedProgram.h"
#include "foundation/system/Elevation.h"
#include "foundation/system/Launch.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QThread>
#include <sys/fsuid.h>
#include <sys/stat.h>

namespace {

// Runs the update check against a local HTTPS server and judges it by the requests made, the file
// left in the program folder, the programs started, the boxes and the trace. A test places a local
// Updater with writeUpdater, starts the server, sets its reply with offer, and then calls
// CheckForUpdates. These Python handlers read their files anew for each request, so an offer can
// change while the server runs. The signed Updater is itself the recording program, so starting it
// leaves an entry in the record file.
const char kUpdaterHandlers[] = R"(import os
FOLDER = os.path.dirname(os.path.abspath(__file__))
def handle(req):
    if req.method == 'POST' and req.path == '/update/Updater.php':
        return (200, {'Content-Type': 'application/json'}, open(os.path.join(FOLDER, 'info.json'), 'rb').read())
    if req.method == 'GET' and req.path == '/update/Updater.exe':
        path = os.path.join(FOLDER, 'Updater.exe')
        if not os.path.isfile(path):
            return (404, {}, b'no such file')
        return (200, {'Content-Type': 'application/octet-stream'}, open(path, 'rb').read())
    return None
)";

// File access of this thread as another user (its file-system user and
// group ids): the superuser's rights on files are gone until the object ends.
class FileAccessAs {
public:
    // The destructor goes back to user and group 0, not to the ids found here, so use this only
    // where the process runs as the superuser; the tests ask CanRunAsNobody first.
    explicit FileAccessAs(uid_t id)
    {
        ::setfsgid(id);
        ::setfsuid(id);
    }
    ~FileAccessAs()
    {
        ::setfsuid(0);
        ::setfsgid(0);
    }
};

// Gives each test its own certificate authority, signing keys, program folder and settings file.
// The hooks, handlers, launch options and environment variables it sets are process-wide, and
// TearDown resets them. The server is not started here, because tests differ in certificate and
// faults.
class UpdateCheckTest : public CatalogueTest {
protected:
    void SetUp() override
    {
        CatalogueTest::SetUp();
        ASSERT_TRUE(ca_.ok()) << ca_.error().toStdString();
        cert_ = ca_.serverCertificate(QStringLiteral("update"));
        // Chosen before the server runs, because the settings file written below already has to
        // name the port; startServer then uses the same one.
        port_ = TestServer::FreePort();
        // The settings name the public half of "pub". A signature made with "other" is well formed
        // but comes from a key the program does not accept.
        for (const char *name : {"pub", "other"}) {
            const QString key = dir_.file(QStringLiteral("%1.key").arg(QLatin1String(name)));
            // The private key comes first, as the public half is derived from it. RunOpenssl
            // returns an error text, empty on success.
            ASSERT_EQ(RunOpenssl({"genpkey", "-algorithm", "ed25519", "-out", key}), QString());
            ASSERT_EQ(RunOpenssl({"pkey", "-in", key, "-pubout", "-out", key + QStringLiteral(".pub")}), QString());
        }
        QFile program(RecordArgsProgram());
        ASSERT_TRUE(program.open(QIODevice::ReadOnly));
        program_ = program.readAll();
        // The program folder beside the working folder; the catalogue stays there.
        ASSERT_TRUE(QDir().mkpath(prog()));
        // The closing slash is needed: file names are appended to CurPath directly, as in the
        // expected trace texts.
        GV.CurPath = prog() + QLatin1Char('/');
        writeSettings(ca_.caFile());
        ::chmod(QFile::encodeName(dir_.file(QStringLiteral("pub.key.pub"))).constData(), 0644);
        qputenv("VARNOK_RECORD_FILE", record().toUtf8());
        qputenv("VARNOK_RECORD_ACTION", "record");
        LaunchProgramsRef().desktopOpener = RecordArgsProgram();
        // Makes the check start the Updater directly. With false it goes through
        // RunAsAdministrator, as the elevation test shows.
        UpdateCheckHooksRef().isElevated = [] { return true; };
        UpdateCheckHooksRef().writeProbeTries = 5;
        // A box is kept as kind and text in one string, such as "error|[508]...", so one prefix
        // check covers both.
        SetMessageBoxHandler([this](const BoxRequest &r) {
            boxes_ << BoxKindName(r.kind) + QLatin1Char('|') + r.text;
            return BoxAnswer{kBoxResultOk};
        });
        SetBusyPanelHandler({[this](bool, const QString &) { busy_ << QStringLiteral("on"); }, nullptr,
                             [this] { busy_ << QStringLiteral("off"); }});
        // With an interval of 30 the day of a check is stored; with "-1" it is not. The edition
        // becomes part of the history page address.
        setParams({{"RemindCheckUpdatesEveryDays", "30"}, {"Edition", "Smt"}});
    }
    void TearDown() override
    {
        SetMessageBoxHandler(nullptr);
        SetBusyPanelHandler({});
        UpdateCheckHooksRef() = {};
        // After the reset the hook answers false, so tests that follow do not depend on the rights
        // the process has.
        UpdateCheckHooksRef().isElevated = [] { return false; };
        LaunchProgramsRef() = {};
        ElevationOptionsRef() = {};
        qunsetenv("VARNOK_RECORD_FILE");
        qunsetenv("VARNOK_RECORD_ACTION");
        CatalogueTest::TearDown();
    }

    QString prog() const { return dir_.file(QStringLiteral("prog")); }
    QString updater() const { return prog() + QStringLiteral("/Updater"); }
    QString record() const { return dir_.file(QStringLiteral("calls.rec")); }
    QString requests() const { return web_.folder() + QStringLiteral("/requests.jsonl"); }

    void writeSettings(const QString &caFile, const QString &extra = QString())
    {
        QFile f(prog() + QStringLiteral("/VarnokBackup.conf"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The arg calls fill the lowest open numbers in turn: key and CA file, port, then public
        // key and extra. The extra text ends the [Settings] section, so it must be whole
        // "Name=value" lines with their line ends.
        f.write(QStringLiteral("[Settings]\nCatalogueKey=\"%1\"\nExtraCAFile=%2\nUpdateServer=https://127.0.0.1:%3\n"
                               "PublisherPublicKey=%4\n%5")
                    .arg(kTestKey, caFile)
                    .arg(port_)
                    .arg(dir_.file(QStringLiteral("pub.key.pub")), extra)
                    .toUtf8());
        // Some tests run the check as another user, who must still be able to read the settings.
        f.setPermissions(f.permissions() | QFileDevice::ReadOther);
    }
    void setParams(const QList<QPair<QString, QString>> &params)
    {
        for (const auto &[name, value] : params) {
            QString error;
            SetParam(cn_.get(), name, value, true, error);
            ASSERT_EQ(error, QString());
        }
    }
    // The program signed with the key ("pub" or "other").
    QByteArray signedProgram(const QByteArray &program, const char *key = "pub")
    {
        // The signature is made over a file, so the program is written out first; openssl leaves
        // the signature in a file of its own, and SignedProgramBytes joins the two. Both file
        // names are reused by the next call.
        const QString in = dir_.write(QStringLiteral("unsigned.bin"), program);
        const QString sig = dir_.file(QStringLiteral("unsigned.sig"));
        EXPECT_EQ(RunOpenssl({"pkeyutl", "-sign", "-rawin", "-inkey",
                              dir_.file(QStringLiteral("%1.key").arg(QLatin1String(key))), "-in", in, "-out", sig}),
                  QString());
        return SignedProgramBytes(program, dir_.read(QStringLiteral("unsigned.sig")));
    }
    void writeUpdater(const QByteArray &bytes, const QDate &date)
    {
        QFile f(updater());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        // Others may read and run the file too, since the elevation test checks it with another
        // user's file access.
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                         | QFileDevice::ReadOther | QFileDevice::ExeOther);
        // Closing writes out what is still buffered. A write after setFileTime would move the
        // modification time to now.
        f.close();
        // Setting the time needs an open file, and ReadWrite keeps the content where WriteOnly
        // would empty it.
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(QDateTime(date, QTime(0, 0)), QFileDevice::FileModificationTime));
    }
    // What the server offers: the reply and, when not empty, the file.
    void offer(const QByteArray &bytes, const QDate &date, const QByteArray &reply = QByteArray())
    {
        const QString folder = web_.folder();
        QFile info(folder + QStringLiteral("/info.json"));
        ASSERT_TRUE(info.open(QIODevice::WriteOnly));
        // Without a reply of its own, the server announces the real size and a date such as
        // "01.12.2026". A given reply may contradict the file, and the date is then not used at
        // all.
        info.write(reply.isEmpty() ? QStringLiteral("{\"DateModified\": \"%1\", \"FileSize\": %2}")
                                         .arg(date.toString(QStringLiteral("dd.MM.yyyy")))
                                         .arg(bytes.size())
                                         .toUtf8()
                                   : reply);
        info.close();
        // The file of an earlier offer has to go, so that empty bytes make the handler answer 404.
        QFile::remove(folder + QStringLiteral("/Updater.exe"));
        if (!bytes.isEmpty()) {
            QFile file(folder + QStringLiteral("/Updater.exe"));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        }
        ShareWithServers(folder);
    }
    void startServer(const TestCA::Server &cert, const QStringList &faults = {})
    {
        // The script lies in the folder offer writes to, which is how its FOLDER finds info.json
        // and Updater.exe.
        const QString handlers = web_.folder() + QStringLiteral("/handlers.py");
        QFile f(handlers);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(kUpdaterHandlers);
        f.close();
        ShareWithServers(web_.folder());
        ASSERT_TRUE(web_.start(PythonProgram(),
                               QStringList{SupportScript(QStringLiteral("https_test_server.py")), QStringLiteral("--port"),
                                QString::number(port_), QStringLiteral("--cert"), cert.certFile, QStringLiteral("--key"),
                                cert.keyFile, QStringLiteral("--handlers"), handlers, QStringLiteral("--requests"),
                                requests()}
                                   + faults,
                               port_, QStringLiteral("READY")))
            << web_.log().toStdString();
    }
    QStringList requestLines() const
    {
        QStringList lines;
        for (const QJsonObject &o : ReadJsonLines(requests()))
            lines << o.value(QStringLiteral("method")).toString() + QLatin1Char(' ') + o.value(QStringLiteral("path")).toString();
        return lines;
    }
    // The calls of the recording program: the Updater's start has no arguments.
    QList<QStringList> startsAfterCheck(qsizetype expected)
    {
        // The call is written by another process, so an expected one is waited for. When none is
        // expected there is nothing to wait for, and a short pause gives an unwanted start time to
        // show.
        if (expected > 0)
            return WaitForRecordedCalls(record(), expected);
        QThread::msleep(200);
        return ReadRecordedCalls(record());
    }
    QString lastChecked() const
    {
        // Loads the parameters again, so that the answer is what the database holds. It is empty
        // when no day was stored.
        LoadParams(cn_.get());
        return GetParam(QStringLiteral("LastCheckedUpdates"), QString());
    }
    // Days are stored whole: the conversion drops the time of day, so 46000.7 gives "46000".
    static QString today() { return QString::number(qint64(NowDT())); }

    TestCA ca_;
    TestCA::Server cert_;
    TestServer web_;
    quint16 port_ = 0;
    QByteArray program_;
    QStringList boxes_;
    QStringList busy_;
    // Built with the fixture, before SetUp sets the folder and hooks, so the check has to look
    // these up when it is called.
    TDM dm_;
};

} // namespace

TEST_F(UpdateCheckTest, TheSameUpdaterIsNotFetchedButVerifiedAndStarted)
{
    const QDate date(2026, 11, 30);
    const QByteArray bytes = signedProgram(program_);
    writeUpdater(bytes, date);
    startServer(cert_);
    // The same bytes and date as the local file, so date and size both match and the only request
    // is the POST.
    offer(bytes, date);

    dm_.CheckForUpdates();

    EXPECT_EQ(requestLines(), QStringList{QStringLiteral("POST /update/Updater.php")});
    // One start with an empty argument list, which is how the Updater's own start looks in the
    // record.
    EXPECT_EQ(startsAfterCheck(1), QList<QStringList>{QStringList()});
    EXPECT_TRUE(boxes_.isEmpty()) << boxes_.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(busy_, (QStringList{QStringLiteral("on"), QStringLiteral("off")}));
    EXPECT_EQ(lastChecked(), today());
    EXPECT_TRUE(trace().contains(QLatin1String("DM.CheckForUpdates: DateModified and FileSize have not changed.")));
    EXPECT_TRUE(trace().contains(QLatin1String("DM.CheckForUpdates: Run \"") + GV.CurPath + QLatin1String("Updater\"")));
}

TEST_F(UpdateCheckTest, ANewerUpdaterIsDownloadedDatedVerifiedAndStarted)
{
    // The added text changes the size and the signed content but leaves a program that still runs.
    writeUpdater(signedProgram(program_ + "old"), QDate(2025, 1, 2));
    const QByteArray fresh = signedProgram(program_ + "new version");
    const QDate date(2026, 12, 1);
    startServer(cert_);
    offer(fresh, date);
    // The old day 100 makes it visible whether the check wrote a new one.
    setParams({{"RemindCheckUpdatesEveryDays", "-1"}, {"LastCheckedUpdates", "100"}});

    dm_.CheckForUpdates();

    EXPECT_EQ(requestLines(), (QStringList{QStringLiteral("POST /update/Updater.php"), QStringLiteral("GET /update/Updater.exe")}));
    EXPECT_EQ(dir_.read(QStringLiteral("prog/Updater")), fresh);
    // The download takes the announced date instead of the time of writing. The next check
    // compares that date, so the same version would not be fetched again.
    EXPECT_EQ(QFileInfo(updater()).lastModified(), QDateTime(date, QTime(0, 0)));
    EXPECT_EQ(startsAfterCheck(1), QList<QStringList>{QStringList()});
    // "-1": the day of the check is not kept.
    EXPECT_EQ(lastChecked(), QStringLiteral("100"));
}

TEST_F(UpdateCheckTest, ARefusedDownloadLeavesTheOldUpdaterAndStartsNothing)
{
    const QByteArray old = signedProgram(program_ + "old");
    QByteArray tampered = signedProgram(program_ + "new");
    // Flips one bit within the program, so the size and the appended signature stay as they were
    // and only the content no longer fits.
    tampered[100] = char(tampered[100] ^ 0x20);
    const QByteArray full = signedProgram(program_ + "new");
    // offer announces the size of the bytes it is given, so sizes agree and the refusal comes from
    // the signature. Losing the last 5 bytes hides that there is a signature at all. The last case
    // keeps 40 bytes after the program and its 3 added letters, plus the file's last 12, so a
    // signature is still found but does not match.
    const struct {
        const char *name;
        QByteArray offered;
        const char *reason;
    } cases[] = {
        {"tampered", tampered, "does not match"},
        {"other key", signedProgram(program_ + "new", "other"), "does not match"},
        {"unsigned", program_ + "new", "carries no signature"},
        {"truncated", full.left(full.size() - 5), "carries no signature"},
        {"cut inside the signature", full.left(program_.size() + 3 + 40) + full.right(12), "does not match"},
    };
    startServer(cert_);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        writeUpdater(old, QDate(2025, 1, 2));
        // Removed in each round, so that a start from an earlier case cannot be counted here.
        QFile::remove(record());
        clearTrace();
        offer(c.offered, QDate(2026, 12, 1));

        dm_.CheckForUpdates();

        EXPECT_EQ(dir_.read(QStringLiteral("prog/Updater")), old);
        EXPECT_EQ(startsAfterCheck(0), QList<QStringList>());
        EXPECT_TRUE(trace().contains(QLatin1String(c.reason))) << trace().toStdString();
        EXPECT_TRUE(lastChecked().isEmpty());
        // Hidden files are listed too, so a partial download left behind would be noticed.
        EXPECT_EQ(QDir(prog()).entryList(QDir::Files | QDir::Hidden),
                  (QStringList{QStringLiteral("Updater"), QStringLiteral("VarnokBackup.conf")}));
    }
    // A missing file (404) and a reply that is no update information.
    writeUpdater(old, QDate(2025, 1, 2));
    QFile::remove(record());
    clearTrace();
    // The reply is valid and promises 5 bytes, so the check goes on to the download and meets the
    // 404 there.
    offer(QByteArray(), QDate(2026, 12, 1), "{\"DateModified\": \"01.12.2026\", \"FileSize\": 5}");
    dm_.CheckForUpdates();
    EXPECT_TRUE(trace().contains(QLatin1String("<<< DM.CheckForUpdates: IdHTTP.Get: "))) << trace().toStdString();
    EXPECT_EQ(startsAfterCheck(0), QList<QStringList>());
    EXPECT_EQ(dir_.read(QStringLiteral("prog/Updater")), old);
}

// Replies without end, or that never end, stop at their bounds: the
// information at its limit or its deadline, the Updater at the size the
// information announces; the old Updater stays.
TEST_F(UpdateCheckTest, EndlessOrSlowRepliesStopAtTheirBounds)
{
    const QByteArray old = signedProgram(program_ + "old");
    const QByteArray fresh = signedProgram(program_ + "new");
    // TearDown does not reset the deadlines, so the test has to put them back itself.
    const UpdateCheckDeadlines saved = UpdateCheckDeadlinesRef();
    UpdateCheckDeadlinesRef().infoMs = 1500;
    const QString server = QStringLiteral("The reply of 127.0.0.1:%1").arg(port_);
    // The information has a fixed limit of 524288 bytes and a deadline, and 1500 ms is reported as
    // 2 s. The Updater's limit is the announced size, which here is that of the fresh file.
    const struct {
        const char *fault;
        QString text;
    } cases[] = {
        {"/update/Updater.php=endless", server + QStringLiteral(" is larger than 524288 bytes.")},
        {"/update/Updater.php=trickle", server + QStringLiteral(" did not end within 2 s.")},
        {"/update/Updater.exe=endless", server + QStringLiteral(" is larger than %1 bytes.").arg(fresh.size())},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fault);
        writeUpdater(old, QDate(2025, 1, 2));
        QFile::remove(record());
        clearTrace();
        boxes_.clear();
        // Faults are arguments of the server, so each case needs a new start, and the stop at the
        // end of the round frees the port for it.
        startServer(cert_, {QStringLiteral("--fault"), QLatin1String(c.fault)});
        offer(fresh, QDate(2026, 12, 1));

        dm_.CheckForUpdates();

        // The text may be in a box or in the trace, and either place is accepted.
        EXPECT_TRUE(boxes_.join(QLatin1Char('\n')).contains(c.text) || trace().contains(c.text))
            << boxes_.join(QLatin1Char('\n')).toStdString() << trace().toStdString();
        EXPECT_EQ(dir_.read(QStringLiteral("prog/Updater")), old);
        web_.stop();
    }
    UpdateCheckDeadlinesRef() = saved;
}

TEST_F(UpdateCheckTest, AnUnusableReplyOrAnUnreachableServerStillStartsTheVerifiedUpdater)
{
    writeUpdater(signedProgram(program_), QDate(2025, 1, 2));
    startServer(cert_);
    // None of these gives both a date and a numeric size: no JSON, an empty date, a size in
    // quotes, and a list instead of an object.
    for (const QByteArray &reply : {QByteArray("not json"), QByteArray("{\"DateModified\": \"\", \"FileSize\": 5}"),
                                    QByteArray("{\"DateModified\": \"01.12.2026\", \"FileSize\": \"5\"}"),
                                    QByteArray("[1, 2]")}) {
        SCOPED_TRACE(reply.constData());
        QFile::remove(record());
        offer(QByteArray(), QDate(), reply);
        dm_.CheckForUpdates();
        EXPECT_EQ(startsAfterCheck(1), QList<QStringList>{QStringList()});
        EXPECT_FALSE(requestLines().contains(QStringLiteral("GET /update/Updater.exe")));
    }
    EXPECT_TRUE(boxes_.isEmpty());

    // A server whose certificate the program does not trust, then none at all:
    // the error box, the history page in the browser, the local Updater started.
    TestCA stranger;
    // The settings still name the fixture's own authority, so a certificate issued by this second
    // one is not trusted.
    const TestCA::Server foreign = stranger.serverCertificate(QStringLiteral("update"));
    // Both servers use the same port, so the first must end before the other starts.
    web_.stop();
    startServer(foreign);
    // Round 0 meets the untrusted certificate; before round 1 the server is stopped, so nothing
    // answers on the port.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        if (round == 1)
            web_.stop();
        QFile::remove(record());
        boxes_.clear();
        dm_.CheckForUpdates();
        ASSERT_EQ(boxes_.size(), 1);
        EXPECT_TRUE(boxes_[0].startsWith(QStringLiteral("error|[508]Текст ошибки: "))) << boxes_[0].toStdString();
        // The browser and the Updater are separate processes writing to one record, so their calls
        // are looked for without regard to order.
        const QList<QStringList> calls = startsAfterCheck(2);
        EXPECT_TRUE(calls.contains(QStringList()));
        EXPECT_TRUE(calls.contains(QStringList{QStringLiteral("https://varnok.example/ru/backup-history-Smt.html")})
                    || calls.contains(QStringList{QStringLiteral("https://varnok.example[798]/ru/backup-history-Smt.html")}));
        EXPECT_EQ(lastChecked(), today());
    }
}

TEST_F(UpdateCheckTest, AFolderTheUserMayNotWriteIsReported)
{
    if (!CanRunAsNobody())
        GTEST_SKIP() << "needs the superuser to act as another user";
    const QByteArray fresh = signedProgram(program_ + "new");
    startServer(cert_);
    offer(fresh, QDate(2026, 12, 1));
    UpdateCheckHooksRef().writeProbeTries = 2;
    OpenPathForOthers(prog());
    {
        // The inner block limits the other user's rights to the check itself; the results are read
        // with the superuser's rights again.
        FileAccessAs nobody(kNobody);
        dm_.CheckForUpdates();
    }
    ASSERT_EQ(boxes_.size(), 1);
    EXPECT_TRUE(boxes_[0].startsWith(QLatin1String("error|[731]"))) << boxes_[0].toStdString();
    EXPECT_TRUE(boxes_[0].contains(prog())) << boxes_[0].toStdString();
    EXPECT_TRUE(boxes_[0].contains(QLatin1String("\r\n[531]")));
    EXPECT_TRUE(boxes_[0].contains(QLatin1String("\r\nExtractResourceFileToDisk: ")));
    // No Updater was there before, so its absence shows that nothing was written. Nothing is
    // started and no check day is kept either.
    EXPECT_FALSE(QFileInfo::exists(updater()));
    EXPECT_EQ(startsAfterCheck(0), QList<QStringList>());
    EXPECT_TRUE(lastChecked().isEmpty());
}

TEST_F(UpdateCheckTest, ARefusedElevationIsTracedAndTheCheckGoesOn)
{
    if (!CanRunAsNobody())
        GTEST_SKIP() << "needs the superuser to act as another user";
    const QDate date(2026, 11, 30);
    const QByteArray bytes = signedProgram(program_);
    writeUpdater(bytes, date);
    startServer(cert_);
    offer(bytes, date);
    // Rewrites the settings with the recording program as the elevation command, so a request for
    // rights is written to the record instead of asking anyone.
    writeSettings(ca_.caFile(), QStringLiteral("PkexecPath=%1\n").arg(RecordArgsProgram()));
    // FileAccessAs changes only file access, so the process still counts as the superuser. Without
    // this the elevation command could be passed over.
    ElevationOptionsRef().directWhenSuperuser = false;
    UpdateCheckHooksRef().isElevated = [] { return false; };
    // The recorder now ends with 126, the code pkexec gives when the user dismisses its dialog.
    qputenv("VARNOK_RECORD_ACTION", "exit:126");
    // The working folder with the catalogue and the trace is the user's own.
    GiveToNobody(dir_.path());
    ::chown(QFile::encodeName(prog()).constData(), 0, 0);
    OpenPathForOthers(prog());
    {
        FileAccessAs nobody(kNobody);
        dm_.CheckForUpdates();
    }
    const QList<QStringList> calls = startsAfterCheck(1);
    ASSERT_EQ(calls.size(), 1);
    // The only call is that of the elevation command, with the Updater's path as its last
    // argument; no direct start follows the refusal.
    EXPECT_EQ(calls[0].last(), updater());
    EXPECT_TRUE(trace().contains(QLatin1String("DM.CheckForUpdates: RunAsAdministrator \"") + GV.CurPath
                                 + QLatin1String("Updater\"")));
    EXPECT_TRUE(trace().contains(QLatin1String("DM.CheckForUpdates: RunAsAdministrator failed or cancelled.")));
    EXPECT_EQ(lastChecked(), today());
}

TEST_F(UpdateCheckTest, TheReminderAsksOncePerRunAndCanBeSilenced)
{
    // From day 100 to 130.5 is 30.5 days, which reaches the interval. At 129.9 only 29.9 have
    // passed, so the result is -1, not due.
    EXPECT_EQ(RemindCheckUpdatesDueDays(QStringLiteral("30"), QStringLiteral("100"), 130.5), 30);
    EXPECT_EQ(RemindCheckUpdatesDueDays(QStringLiteral("30"), QStringLiteral("100"), 129.9), -1);
    // An empty, negative or unreadable interval turns the reminder off, even after 400 days.
    for (const char *every : {"", "-1", "x"})
        EXPECT_EQ(RemindCheckUpdatesDueDays(QLatin1String(every), QStringLiteral("100"), 500), -1) << every;
    // Without a day of the last check there is nothing to count from, so no reminder is due.
    EXPECT_EQ(RemindCheckUpdatesDueDays(QStringLiteral("30"), QString(), 500), -1);

    // Exactly 30 days ago by whole days, which meets the interval of 30 set in SetUp.
    setParams({{"LastCheckedUpdates", QString::number(qint64(NowDT()) - 30)}});
    QList<BoxRequest> asked;
    // Answers Yes with the check box ticked, so one box tests both the click and the silencing.
    SetMessageBoxHandler([&asked](const BoxRequest &r) {
        asked << r;
        return BoxAnswer{kBoxResultYes, QString(), true};
    });
    int clicked = 0;
    TDM dm;
    dm.RemindCheckUpdates_IfNeeded(QStringLiteral("&Help"), QStringLiteral("Check for &updates"), [&] { ++clicked; });
    dm.RemindCheckUpdates_IfNeeded(QStringLiteral("&Help"), QStringLiteral("Check for &updates"), [&] { ++clicked; });
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].caption, QStringLiteral("[1057]Проверка обновлений"));
    EXPECT_TRUE(asked[0].text.contains(QStringLiteral("Прошло 30 дней"))) << asked[0].text.toStdString();
    // The "&" marks of the menu captions are taken out before they are shown.
    EXPECT_TRUE(asked[0].text.contains(QLatin1String("Help -> Check for updates")));
    EXPECT_EQ(asked[0].checkCaption, QStringLiteral("[1011]Больше не спрашивать"));
    EXPECT_EQ(asked[0].buttons, 3);
    EXPECT_EQ(clicked, 1);
    // The comma makes LoadParams run first, so GetParam sees the stored value. The ticked box has
    // turned the interval into "-1".
    EXPECT_EQ((LoadParams(cn_.get()), GetParam(QStringLiteral("RemindCheckUpdatesEveryDays"), QString())),
              QStringLiteral("-1"));
    // A new object has no memory of the box shown by dm, so its silence comes from the stored
    // "-1".
    TDM next;
    next.RemindCheckUpdates_IfNeeded(QStringLiteral("Help"), QStringLiteral("Check"), [&] { ++clicked; });
    EXPECT_EQ(asked.size(), 1);
}
