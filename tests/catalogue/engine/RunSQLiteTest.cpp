// The statement runner: retries, the quiet first failures, giving up,
// the lost-file and full-disk cases, a second program holding the lock.
#include "support/CatalogueFixture.h"

#include "catalogue/engine/BlobText.h"
#include "catalogue/engine/CatalogueRetries.h"
#include "catalogue/engine/RunSQLite.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/text/ErrorContext.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <atomic>
#include <functional>
#include <sqlite3.h>

namespace {

// flaky(): fails with the chosen extended code while failures are left.
// Installed as an automatic extension, so a reconnected connection has it too.
std::atomic<int> g_failuresLeft{0};
// Extended result code that flaky() reports while failures are left. It is read at the moment of
// the call, so failNext() can change it without registering the function again.
std::atomic<int> g_code{SQLITE_BUSY};
// Counts failing and successful calls alike, so a statement that succeeds after n failures leaves
// n + 1 here.
std::atomic<int> g_calls{0};

// SQLite calls this once per run of kFlaky. While failures are left it uses one up and reports
// g_code; after that it yields 1, so the number of failures set decides at which try a retried
// statement gets through.
void flaky(sqlite3_context *ctx, int, sqlite3_value **)
{
    ++g_calls;
    if (g_failuresLeft > 0) {
        --g_failuresLeft;
        sqlite3_result_error(ctx, "injected failure", -1);
        // Must follow sqlite3_result_error(), which sets the code to SQLITE_ERROR. In the other
        // order the chosen code would be lost and no case would look busy, full or inaccessible.
        sqlite3_result_error_code(ctx, g_code);
        return;
    }
    sqlite3_result_int(ctx, 1);
}

// Has the signature of an extension entry point. SQLite runs it inside each open, and a result
// other than SQLITE_OK would make that open fail, so the outcome of the registration is passed
// straight on.
int registerFlaky(sqlite3 *db, char **, const sqlite3_api_routines *)
{
    return sqlite3_create_function(db, "flaky", 0, SQLITE_UTF8, nullptr, flaky, nullptr, nullptr);
}

class RunSQLiteTest : public CatalogueTest {
protected:
    // Automatic extensions run only while a connection is being opened, so the registration has to
    // come before the fixture opens cn_. The cast is needed because SQLite declares the parameter
    // as a function without arguments, yet calls it with three.
    static void SetUpTestSuite() { sqlite3_auto_extension(reinterpret_cast<void (*)()>(registerFlaky)); }
    // The registration holds for the whole process; without this the connections of later suites
    // would get flaky() as well.
    static void TearDownTestSuite() { sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(registerFlaky)); }
    void SetUp() override
    {
        CatalogueTest::SetUp();
        g_calls = 0;
        g_failuresLeft = 0;
        g_code = SQLITE_BUSY;
        // CriticalError is shared by the whole process, so text from an earlier test could
        // otherwise satisfy a comparison here.
        CriticalError.HiddenText.clear();
    }
    // Arms the next failures and restarts the call count, so g_calls covers only what runs after
    // this. A count above the number of tries, such as 1000 against forty, means the statement
    // never succeeds.
    void failNext(int times, int code)
    {
        g_failuresLeft = times;
        g_code = code;
        g_calls = 0;
    }
};

// Takes no table and no lock of its own, so the injected code is the only thing that can make it
// fail.
const QString kFlaky = QStringLiteral("SELECT flaky()");

// Separate executable that plays the second process: it holds a lock in one test and fills a small
// disk in another.
QString helper() { return TestBinDir() + QStringLiteral("/catalogue_helper"); }

// The text of the program's own error that the call raised; an engine
// error and no error at all are marked as such.
QString raisedText(const std::function<void()> &call)
{
    try {
        call();
    } catch (const ESQLiteError &e) {
        // The prefix keeps the two error classes apart: a test that compares the bare text also
        // fails when an engine error with the same message arrives instead.
        return QStringLiteral("engine error: ") + e.message();
    } catch (const QKError &e) {
        return e.message();
    }
    return QStringLiteral("nothing raised");
}

} // namespace

TEST_F(RunSQLiteTest, RetriedStatementTracesOnlyAfterMoreThanTenFailures)
{
    // The cases sit on both sides of the limits: 10 failures stay quiet and 11 are traced, while
    // 39 failures succeed at the fortieth try, the last one allowed.
    struct Case {
        int failures;
        bool traced;
    } cases[] = {{0, false}, {10, false}, {11, true}, {39, true}};
    for (const Case &c : cases) {
        // All cases write to the same trace, so it is emptied to let the check below see only the
        // lines of this case.
        clearTrace();
        failNext(c.failures, SQLITE_BUSY);
        EXPECT_TRUE(RunSQLite(cn_.get(), kFlaky, true, false));
        EXPECT_EQ(g_calls, c.failures + 1);
        // The two escapes are Cyrillic letters that look like the Latin "OK"; a Latin spelling
        // would not match. The count is that of the failures, not of the calls: 11 failures and 12
        // calls give TryCount=11.
        EXPECT_EQ(trace().contains(QStringLiteral("RunSQLite: -\u041e\u041a. TryCount=%1").arg(c.failures)), c.traced)
            << c.failures << trace().toStdString();
        // The statement text is kept on the connection only while it runs, so it must be gone
        // after a success; other tests check the same after an error.
        EXPECT_TRUE(cn_->CurrentSQL().isEmpty());
    }
}

TEST_F(RunSQLiteTest, AlwaysFailingStatementRaisesAfterExactlyFortyTries)
{
    // A short pause keeps the run quick, yet the 39 pauses still add up to a time that can be
    // measured.
    CatalogueRetrySettings().retryPauseMs = 5;
    failNext(1000, SQLITE_BUSY);
    QElapsedTimer t;
    t.start();
    try {
        // The two blanks at the end are absent from the expected message below, which shows that
        // the statement is trimmed before it is reported.
        RunSQLite(cn_.get(), kFlaky + QStringLiteral("  "), true, false);
        FAIL() << "must raise";
    } catch (const ESQLiteError &e) {
        EXPECT_EQ(e.ErrorCode(), SQLITE_BUSY);
    }
    EXPECT_EQ(g_calls, 40);
    // Forty tries have 39 pauses between them, so at least 39 * 5 = 195 ms must pass. There is no
    // upper bound, since a loaded machine may take longer.
    EXPECT_GE(t.elapsed(), 39 * 5);
    const QString expected = QStringLiteral("RunSQLite: TryCount=MaxTries=40, ErrorCode=5, Message: injected failure, SQL=\"SELECT flaky()\"");
    // The hidden text and the trace line are the same string, and ErrorCode=5 is SQLITE_BUSY
    // printed as a number.
    EXPECT_EQ(CriticalError.HiddenText, expected);
    EXPECT_TRUE(traceLines().contains(expected));
    EXPECT_TRUE(cn_->CurrentSQL().isEmpty());
}

// Only a busy or locked file is worth waiting for: a statement that cannot
// run (it does not parse, a constraint breaks) fails at its first try.
TEST_F(RunSQLiteTest, OnlyBusyAndLockedStatesAreRetried)
{
    // SQLITE_BUSY_SNAPSHOT is an extended code: 517 = 5 + 2 * 256, with SQLITE_BUSY in its low
    // byte. It must be retried like the plain code, so a comparison of the whole number with
    // SQLITE_BUSY would not be enough.
    struct Case {
        int code;
        int calls; // three failures: retried ones succeed at the fourth call
    } cases[] = {{SQLITE_BUSY, 4}, {SQLITE_LOCKED, 4}, {SQLITE_BUSY_SNAPSHOT, 4}, {SQLITE_ERROR, 1},
                 {SQLITE_CONSTRAINT_UNIQUE, 1}, {SQLITE_CORRUPT, 1}};
    CatalogueRetrySettings().retryPauseMs = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        failNext(3, c.code);
        const bool retried = c.calls > 1;
        if (retried) {
            EXPECT_TRUE(RunSQLite(cn_.get(), kFlaky, true, false));
        } else {
            EXPECT_THROW(RunSQLite(cn_.get(), kFlaky, true, false), ESQLiteError);
            // The full extended code appears in the message, for example 2067 for
            // SQLITE_CONSTRAINT_UNIQUE and not its primary code 19. TryCount=1 shows that the
            // runner stopped at the first failure.
            EXPECT_EQ(CriticalError.HiddenText,
                      QStringLiteral("RunSQLite: TryCount=1, ErrorCode=%1, Message: injected failure, SQL=\"SELECT flaky()\"")
                          .arg(c.code));
        }
        EXPECT_EQ(g_calls, c.calls);
    }
    // From here time stands in for the call count: the misspelt statement never reaches flaky(),
    // so g_calls says nothing. A single pause of 1000 ms would already break the 500 ms limit.
    CatalogueRetrySettings().retryPauseMs = 1000;
    QElapsedTimer t;
    t.start();
    EXPECT_THROW(RunSQLite(cn_.get(), QStringLiteral("SELEC 1"), true, false), ESQLiteError);
    EXPECT_LT(t.elapsed(), 500);
}

TEST_F(RunSQLiteTest, WithoutRetryOneTryAndTheMessageInTheHiddenText)
{
    // Long enough that one unwanted pause would exceed the 500 ms limit below.
    CatalogueRetrySettings().retryPauseMs = 1000;
    failNext(1, SQLITE_BUSY);
    QElapsedTimer t;
    t.start();
    // With the third argument false a failure comes back as false instead of an exception, and the
    // hidden text is the engine's bare message without the "RunSQLite: TryCount=" part.
    EXPECT_FALSE(RunSQLite(cn_.get(), kFlaky, false, false));
    EXPECT_LT(t.elapsed(), 500);
    EXPECT_EQ(g_calls, 1);
    EXPECT_EQ(CriticalError.HiddenText, QStringLiteral("injected failure"));

    // An error of the statement itself is the same.
    EXPECT_FALSE(RunSQLite(cn_.get(), QStringLiteral("SELECT * FROM NoSuchTable"), false, false));
    EXPECT_EQ(CriticalError.HiddenText, QStringLiteral("no such table: NoSuchTable"));

    // Without a connection nothing can run.
    EXPECT_FALSE(RunSQLite(nullptr, QStringLiteral("SELECT 1"), true, false));
    // Retry was asked for in this call, yet a null connection gives false and a trace line; it
    // neither raises nor waits.
    EXPECT_TRUE(trace().contains(QStringLiteral("<<< Error in RunSQLite: no connection")));
}

TEST_F(RunSQLiteTest, SecretsInFailedStatementsAreMasked)
{
    CatalogueRetrySettings().maxTries = 2;
    // The table does not exist, so the statement fails while it is being prepared and its whole
    // text goes into the message. That text carries a password inside a '#'-separated list, which
    // is what the masking has to find.
    const QString sql = QStringLiteral("UPDATE NoSuchTable SET AccessParam='FTPAddress=h#FTPlogin=u#FTPpassword=s3cr3t' WHERE id=1");
    EXPECT_THROW(RunSQLite(cn_.get(), sql, true, false), ESQLiteError);
    EXPECT_FALSE(CriticalError.HiddenText.contains(QStringLiteral("s3cr3t")));
    // The name of the field stays readable and only its value is replaced, so the message still
    // tells which statement failed.
    EXPECT_TRUE(CriticalError.HiddenText.contains(QStringLiteral("FTPpassword=***")));
    EXPECT_FALSE(trace().contains(QStringLiteral("s3cr3t")));
}

TEST_F(RunSQLiteTest, HourglassAroundTheStatementWhenAsked)
{
    QStringList calls;
    // The handler holds a reference to the local list, so it has to be removed before the test
    // returns.
    SetHourglassHandler([&](bool busy) { calls << (busy ? QStringLiteral("on") : QStringLiteral("off")); });
    RunSQLite(cn_.get(), QStringLiteral("SELECT 1"), true, true);
    RunSQLite(cn_.get(), QStringLiteral("SELECT 1"), true, false);
    failNext(1, SQLITE_BUSY);
    // A failing statement without retry must also switch the hourglass off again, otherwise it
    // would stay on after an error.
    RunSQLite(cn_.get(), kFlaky, false, true);
    SetHourglassHandler(nullptr);
    // Three statements give two pairs: the second one passed false as its last argument and adds
    // nothing.
    EXPECT_EQ(calls, (QStringList{QStringLiteral("on"), QStringLiteral("off"), QStringLiteral("on"), QStringLiteral("off")}));
}

TEST_F(RunSQLiteTest, AccessErrorWithTheFilePresentReconnectsAndRetries)
{
    failNext(1, kSQLiteIOErrAccess);
    // The retry runs on the reopened connection. It finds flaky() there only because the extension
    // is applied at each open.
    EXPECT_TRUE(RunSQLite(cn_.get(), kFlaky, true, false));
    EXPECT_TRUE(cn_->Connected());
    const QStringList lines = traceLines();
    // Stops the test here if lines are missing, since the next checks index the list directly.
    ASSERT_GE(lines.size(), 3);
    // The diagnosis is traced before the reconnect, so it still shows the old connection as open.
    // 3338 is 10 + 13 * 256, the access variant of SQLITE_IOERR.
    EXPECT_EQ(lines[0], QStringLiteral("<<< RunSQLite: ErrorCode=3338, Message: injected failure, IsDBExists=1, IsDiskExists=1, "
                                       "GV.cnSQLite.Connected=1"));
    EXPECT_EQ(lines[1], QStringLiteral("Reconnecting ..."));
    EXPECT_EQ(lines[2], QStringLiteral("Reconnected OK!"));
}

// Reconnecting ends the open transaction; its statement is not retried
// on its own, so the caller rolls back instead of committing half of it.
TEST_F(RunSQLiteTest, AccessErrorInsideATransactionIsRaisedAfterTheReconnect)
{
    cn_->StartTransaction();
    // This row exists only in the open transaction; the count at the end shows whether it went
    // away with it.
    ASSERT_TRUE(RunSQLite(cn_.get(), QStringLiteral("INSERT INTO Ini (name, value) VALUES ('first', '1')"), true, false));
    failNext(1, kSQLiteIOErrAccess);
    try {
        RunSQLite(cn_.get(), kFlaky, true, false);
        FAIL() << "must raise";
    } catch (const ESQLiteError &e) {
        EXPECT_EQ(e.ErrorCode(), kSQLiteIOErrAccess);
    }
    // One call means no second try. If the statement were repeated on the new connection, it would
    // run outside the transaction its caller believes is open.
    EXPECT_EQ(g_calls, 1);
    EXPECT_TRUE(cn_->Connected());
    EXPECT_FALSE(cn_->InTransaction());
    // What a caller does after the exception. No transaction is left by now, so Rollback() has to
    // accept that.
    cn_->Rollback();
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM Ini")).toInt(), 0);
    // Run without retry, so a connection that needed another reconnect would show up as false.
    EXPECT_TRUE(RunSQLite(cn_.get(), QStringLiteral("SELECT 1"), false, false)) << "the connection is usable again";
}

TEST_F(RunSQLiteTest, AccessErrorWhenTheReconnectFailsEndsTheProgram)
{
    failNext(1, kSQLiteIOErrAccess);
    cn_->EncryptionKey = QStringLiteral("no longer the key"); // the next Connect fails
    // The text comes back without the "engine error: " prefix, so the failed reconnect is raised
    // as the program's own error and not as the injected one.
    EXPECT_EQ(raisedText([&] { RunSQLite(cn_.get(), kFlaky, true, false); }),
              QStringLiteral("<<< RunSQLite: Reconnected Error. Connection lost. [747]Программа закрывается..."));
    EXPECT_FALSE(cn_->Connected());
    EXPECT_TRUE(cn_->CurrentSQL().isEmpty());
}

TEST_F(RunSQLiteTest, AccessErrorWithFileAndDiskGoneNamesTheDisk)
{
    // Replaces the disk check with one that reports the disk as gone and supplies the name and the
    // reason that the messages must show.
    SetDiskAccessCheck([](const QString &, QString &disk, QString &reason) {
        disk = QStringLiteral("E:\\");
        reason = QStringLiteral(" locked");
        return false;
    });
    // The open connection keeps its file handle across the rename, so only the test for the file's
    // existence changes.
    QFile::rename(dbPath(), dbPath() + QStringLiteral(".away"));
    failNext(1, kSQLiteIOErrAccess);
    const QString raised = raisedText([&] { RunSQLite(cn_.get(), kFlaky, true, false); });
    // The check is shared state, so it is taken out as soon as the call is over, before the
    // comparisons.
    SetDiskAccessCheck(nullptr);
    EXPECT_EQ(raised, QStringLiteral("<<< RunSQLite: [1145]Диск \"E:\\\" стал недоступен. [747]Программа закрывается..."));
    EXPECT_TRUE(traceLines().contains(raised));
    // The reason follows the 0 directly, which is why the replacement check starts it with a
    // blank.
    EXPECT_TRUE(trace().contains(QStringLiteral("IsDBExists=0, IsDiskExists=0 locked, GV.cnSQLite.Connected=1")));
}

TEST_F(RunSQLiteTest, AccessErrorWithTheFileGoneButTheDiskThereIsRetried)
{
    QFile::rename(dbPath(), dbPath() + QStringLiteral(".away"));
    // Two failures and then a success give three calls. With the file missing but its disk present
    // the runner just tries again on the same connection.
    failNext(2, kSQLiteIOErrAccess);
    EXPECT_TRUE(RunSQLite(cn_.get(), kFlaky, true, false));
    EXPECT_EQ(g_calls, 3);
    // This sets the case apart from the one where the file is present, which reconnects before its
    // retry.
    EXPECT_FALSE(trace().contains(QStringLiteral("Reconnecting")));
}

TEST_F(RunSQLiteTest, DiskFullRaisesAtOnceFromRunSQLiteButAtTheLastTryFromUpdateBlobText)
{
    failNext(1, kSQLiteFull);
    QString raised = raisedText([&] { RunSQLite(cn_.get(), kFlaky, true, false); });
    // A full disk is not waited for: the first failure ends the call although retry was asked for.
    EXPECT_EQ(g_calls, 1);
    // Only the beginning is compared, since the rest gives the disk and its free space, which
    // differ between machines.
    EXPECT_TRUE(raised.startsWith(QStringLiteral("<<< RunSQLite: [55]Недостаточно места на диске. [103]На диске \"")))
        << raised.toStdString();
    EXPECT_TRUE(traceLines().contains(raised));

    // The same error inside a BLOB write: retried to the end first.
    cn_->ExecSQL(QStringLiteral("INSERT INTO Log (id) VALUES (1);"
                                "CREATE TEMP TRIGGER full_disk BEFORE UPDATE ON Log BEGIN SELECT flaky(); END;"));
    // The trigger calls flaky() once for the single row updated, so the number of calls equals the
    // number of tries. Six keeps the loop short, and the 100 failures below outlast it.
    CatalogueRetrySettings().maxTries = 6;
    failNext(100, kSQLiteFull);
    raised = raisedText(
        [&] { UpdateBlobText(cn_.get(), QStringLiteral("Log"), QStringLiteral("log"), QStringLiteral("id=1"), QStringLiteral("text"), true); });
    EXPECT_EQ(g_calls, 6);
    // The text names RunSQLite even though the blob writer raised it, so both routes give the user
    // the same wording.
    EXPECT_TRUE(raised.startsWith(QStringLiteral("<<< RunSQLite: [55]"))) << raised.toStdString();
}

TEST_F(RunSQLiteTest, UpdateBlobTextGivesUpWithItsOwnContext)
{
    // UpdateBlobText() builds its own statement, so flaky() cannot be put into its SQL; a trigger
    // on the table brings the failure in. It is temporary and belongs to this connection alone.
    cn_->ExecSQL(QStringLiteral("INSERT INTO Log (id) VALUES (1);"
                                "CREATE TEMP TRIGGER busy BEFORE UPDATE ON Log BEGIN SELECT flaky(); END;"));
    CatalogueRetrySettings().maxTries = 3;
    failNext(100, SQLITE_BUSY);
    EXPECT_THROW(UpdateBlobText(cn_.get(), QStringLiteral("Log"), QStringLiteral("log"), QStringLiteral("id=1"), QStringLiteral("x"), false),
                 ESQLiteError);
    // The statement appears with its parameter name :F_DATA, so the written text itself does not
    // reach the message. Unlike the runner's message, this one has no ErrorCode part.
    EXPECT_EQ(CriticalError.HiddenText,
              QStringLiteral("UpdateBlobText: TryCount=MaxTries=3 raise error: injected failure, SQL=\"UPDATE \"Log\" SET \"log\"=:F_DATA WHERE id=1\""));
    EXPECT_TRUE(cn_->CurrentSQL().isEmpty());

    // Eleven failures, then success: traced like the statement runner.
    CatalogueRetrySettings().maxTries = 40;
    clearTrace();
    // Eleven is the smallest count above the quiet limit of ten, and it fits within the forty
    // tries set above.
    failNext(11, SQLITE_BUSY);
    EXPECT_TRUE(UpdateBlobText(cn_.get(), QStringLiteral("Log"), QStringLiteral("log"), QStringLiteral("id=1"), QStringLiteral("x"), false));
    EXPECT_TRUE(traceLines().contains(QStringLiteral("UpdateBlobText: -\u041e\u041a. TryCount=11")));
}

TEST_F(RunSQLiteTest, SecondProgramHoldingTheLockDrivesTheRetries)
{
    // Forty tries with 100 ms between them last about 3.9 s, which leaves the other program time
    // to let go before the runner gives up.
    CatalogueRetrySettings().retryPauseMs = 100;
    QProcess locker;
    locker.start(helper(), {QStringLiteral("lock"), dbPath(), kTestKey, QStringLiteral("700")});
    // The helper prints its line once it holds the lock. Without this wait the insert could run
    // first and succeed.
    ASSERT_TRUE(locker.waitForReadyRead(10000)) << locker.readAllStandardError().toStdString();
    ASSERT_EQ(locker.readLine().trimmed(), QByteArray("locked"));

    // Without retry the lock is simply an error.
    EXPECT_FALSE(RunSQLite(cn_.get(), QStringLiteral("INSERT INTO Ini (name, value) VALUES ('a', '1')"), false, false));
    EXPECT_EQ(CriticalError.HiddenText, QStringLiteral("database is locked"));

    // With retry the statement gets through once the other program lets go.
    QElapsedTimer t;
    t.start();
    EXPECT_TRUE(RunSQLite(cn_.get(), QStringLiteral("INSERT INTO Ini (name, value) VALUES ('b', '2')"), true, false));
    // Proves that the statement had to wait for the lock; the bound is kept low because part of
    // the hold has passed before the timer starts.
    EXPECT_GE(t.elapsed(), 300);
    ASSERT_TRUE(locker.waitForFinished(10000));
    EXPECT_EQ(locker.exitCode(), 0);
    // Only the retried row is there: the insert that failed without retry was dropped, not carried
    // out later.
    EXPECT_EQ(scalar(QStringLiteral("SELECT group_concat(name) FROM Ini")).toString(), QStringLiteral("b"));
}

// A real full disk: a small tmpfs mounted in a mount namespace of its own.
TEST(CatalogueDiskFull, SmallTmpfsGivesTheDiskFullError)
{
    // Each mode gets a folder and a process of its own, so the disk filled by one run cannot
    // affect the other.
    for (const QString &mode : {QStringLiteral("run"), QStringLiteral("blob")}) {
        TestDir dir;
        QDir().mkpath(dir.file(QStringLiteral("small")));
        QProcess p;
        // With -r the user counts as root inside a new user namespace, and -m gives it its own
        // mounts, so the helper can mount a tmpfs without real privileges. The trace file lies
        // beside the mount point, so it does not need room on the full disk and can be read
        // afterwards.
        p.start(QStringLiteral("unshare"), {QStringLiteral("-rm"), helper(), QStringLiteral("diskfull"), dir.file(QStringLiteral("small")),
                                            kTestKey, dir.file(QStringLiteral("trace.log")), mode});
        ASSERT_TRUE(p.waitForFinished(120000));
        const QString out = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
        const QString err = QString::fromUtf8(p.readAllStandardError());
        // Exit code 3, or unshare itself complaining, is taken as a system that does not allow the
        // mount. The skip leaves the whole test, so the second mode is not tried either.
        if (p.exitCode() == 3 || err.contains(QStringLiteral("unshare")))
            GTEST_SKIP() << "no mount namespace here: " << err.toStdString();
        EXPECT_EQ(p.exitCode(), 0) << mode.toStdString() << ": " << out.toStdString() << err.toStdString();
        EXPECT_TRUE(out.startsWith(QStringLiteral("<<< RunSQLite: [55]Недостаточно места на диске. [103]На диске \"D:\" свободно  ")))
            << out.toStdString();
        // The helper prints the raised text, and the same text must also be found in its trace.
        EXPECT_TRUE(QString::fromUtf8(dir.read(QStringLiteral("trace.log"))).contains(out));
    }
}
