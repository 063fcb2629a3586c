// The connection and query layer over SQLCipher: encryption that the
// sqlcipher tool agrees with, file permissions, rows, locate and look-up,
// transactions and the connection lock across threads.
#include "support/CatalogueFixture.h"

#include "catalogue/engine/CatalogueRetries.h"
#include "catalogue/engine/RunSQLite.h"
#include "catalogue/engine/StatementGuard.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/text/StrUtils.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <sys/stat.h>
#include <thread>

namespace {

// These commands go before the SQL, since SQLCipher needs the key and cipher settings before it
// reads the first page.
QString cliKey(const QString &key) { return SqlcipherKeyCommands(key); }

} // namespace

TEST_F(CatalogueTest, CatalogueMadeHereOpensInTheToolOnlyWithKeyAndCipher)
{
    ASSERT_TRUE(RunSQLite(cn_.get(), QStringLiteral("INSERT INTO Ini (name, value) VALUES ('Lang', 'ру')"), false, false));
    // The connection is closed before the file is examined and opened by the tool. The global
    // pointer is cleared with it, so nothing reaches the closed connection that way.
    cn_.reset();
    GV.cnSQLite = nullptr;

    QFile f(dbPath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // An unencrypted SQLite file begins with these words in its first 16 bytes.
    EXPECT_FALSE(f.read(16).startsWith("SQLite format 3")) << "the file must be encrypted";

    // The line break before the value makes sure that it stands on a line of its own after
    // whatever the tool printed first.
    const CliResult ok = RunSqlcipherCli(dbPath(), cliKey(kTestKey) + QStringLiteral("SELECT value FROM Ini WHERE name='Lang';\n"));
    // (the tool also prints a notice about the cipher pragma)
    EXPECT_TRUE(ok.out.trimmed().endsWith(QStringLiteral("\nру"))) << ok.out.toStdString() << ok.err.toStdString();

    // SQLite does not look into the file on opening it, so a query that reads a page is needed to
    // bring out the error.
    const CliResult noKey = RunSqlcipherCli(dbPath(), QStringLiteral("SELECT count(*) FROM Ini;\n"));
    EXPECT_TRUE(noKey.err.contains(QStringLiteral("not a database"))) << noKey.err.toStdString();
    // The key alone is not enough: the pages are AES-128.
    const CliResult wrongCipher =
        RunSqlcipherCli(dbPath(), QStringLiteral("PRAGMA key = %1;\nSELECT count(*) FROM Ini;\n").arg(InQuote(kTestKey)));
    EXPECT_TRUE(wrongCipher.err.contains(QStringLiteral("not a database"))) << wrongCipher.err.toStdString();
}

TEST_F(CatalogueTest, CatalogueMadeInTheToolOpensHereAndAWrongKeyIsRefused)
{
    const QString other = dir_.file(QStringLiteral("made-by-tool.tid"));
    const CliResult made = RunSqlcipherCli(
        other, cliKey(kTestKey) + QStringLiteral("CREATE TABLE t (x TEXT);\nINSERT INTO t VALUES ('from the tool');\n"));
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();

    TSQLiteConnection cn;
    cn.Database = other;
    // This has to come before Connect: it is what gives the connection the key the tool's file was
    // made with.
    SetConnection_Properties(&cn);
    cn.Connect();
    std::unique_ptr<TSQLiteQuery> qr;
    ASSERT_TRUE(RunSQLite(&cn, QStringLiteral("SELECT x FROM t"), true, qr, false, false));
    // The column is called x and is asked for as X, so field names are found regardless of case.
    EXPECT_EQ(qr->FieldByName(QStringLiteral("X")).AsString(), QStringLiteral("from the tool"));

    TSQLiteConnection wrong;
    wrong.Database = other;
    wrong.EncryptionKey = QStringLiteral("another key");
    try {
        // SQLCipher accepts any key at first and notices a wrong one when a page is read. The
        // error is expected from Connect itself, so Connect must not put that first read off to a
        // later query.
        wrong.Connect();
        FAIL() << "a wrong key must not open the catalogue";
    } catch (const ESQLiteError &e) {
        EXPECT_EQ(e.ErrorCode(), 26); // not a database
    }
    EXPECT_FALSE(wrong.Connected());
}

TEST_F(CatalogueTest, TheKeyIsAnInstallationSettingWithTheBuiltInDefault)
{
    EXPECT_EQ(CatalogueKey(), kTestKey);
    // The file goes away between two calls in one process, so this also shows that the key is read
    // anew and not remembered from the first call.
    QFile::remove(dir_.file(QStringLiteral("VarnokBackup.conf")));
    EXPECT_EQ(CatalogueKey(), QStringLiteral("!quembrot7r5"));
}

TEST_F(CatalogueTest, NewCatalogueFileIsReadableByItsOwnerOnly)
{
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(dbPath()).constData(), &st), 0);
    // The mask leaves out the bits for the file type. 0600 lets the owner read and write and gives
    // group and others nothing.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(CatalogueTest, QueryFetchesRowsWithTheirTypesAndMoves)
{
    // Both statements stand in one string and both must run, which the count of two rows below
    // confirms.
    ASSERT_TRUE(RunSQLite(cn_.get(),
                          QStringLiteral("INSERT INTO Log (task_id, task_start, log, status) VALUES (7, 45000.25, x'00ff', NULL);"
                                         "INSERT INTO Log (task_id, task_start, status) VALUES (8, 1.5, 2)"),
                          false, false));
    std::unique_ptr<TSQLiteQuery> qr;
    ASSERT_TRUE(RunSQLite(cn_.get(), QStringLiteral("SELECT * FROM Log ORDER BY id"), true, qr, false, false));
    ASSERT_EQ(qr->RecordCount(), 2);
    EXPECT_EQ(qr->RecNo(), 1);
    EXPECT_EQ(qr->FieldByName(QStringLiteral("task_id")).AsInteger(), 7);
    EXPECT_DOUBLE_EQ(qr->FieldByName(QStringLiteral("task_start")).AsFloat(), 45000.25);
    // The length is given because the first byte is zero, and a C string would end there.
    EXPECT_EQ(qr->FieldByName(QStringLiteral("log")).AsBytes(), QByteArray("\x00\xff", 2));
    EXPECT_TRUE(qr->FieldByName(QStringLiteral("status")).IsNull());
    // NULL reads as an empty string, so IsNull is the way to tell it from a stored empty text.
    EXPECT_EQ(qr->FieldByName(QStringLiteral("status")).AsString(), QString());
    EXPECT_EQ(qr->FieldByName(QStringLiteral("log")).DataType(), QStringLiteral("BLOB"));
    // A misspelled field name raises an error instead of passing for a NULL value.
    EXPECT_THROW(qr->FieldByName(QStringLiteral("nope")), EAssertionFailed);

    int seen = 0;
    for (qr->First(); !qr->Eof(); qr->Next())
        ++seen;
    EXPECT_EQ(seen, 2);
    // Running past the end sets Eof but leaves the last row current, so its fields can still be
    // read after the loop.
    EXPECT_EQ(qr->FieldByName(QStringLiteral("status")).AsString(), QStringLiteral("2"));

    // The given dataset is reused for the next statement.
    TSQLiteQuery *same = qr.get();
    // The condition matches no row, yet count(*) still returns one row holding 0, so there is a
    // field to read.
    ASSERT_TRUE(RunSQLite(cn_.get(), QStringLiteral("SELECT count(*) AS n FROM Log WHERE 1<>1"), true, qr, false, false));
    EXPECT_EQ(qr.get(), same);
    EXPECT_EQ(qr->FieldByName(QStringLiteral("n")).AsInteger(), 0);
}

TEST_F(CatalogueTest, LocateAndLookup)
{
    // The first and third names differ just in case, and the first task has a NULL, which the
    // searches below rely on.
    ASSERT_TRUE(RunSQLite(cn_.get(),
                          QStringLiteral("INSERT INTO Tasks (id, name, SourceData) VALUES (3, 'Docs', NULL), (5, 'Фото', 'x'), (9, 'docs', 'y')"),
                          false, false));
    std::unique_ptr<TSQLiteQuery> qr;
    ASSERT_TRUE(RunSQLite(cn_.get(), QStringLiteral("SELECT * FROM Tasks ORDER BY id"), true, qr, false, false));

    EXPECT_TRUE(qr->Locate(QStringLiteral("id"), {5}));
    EXPECT_EQ(qr->FieldByName(QStringLiteral("name")).AsString(), QStringLiteral("Фото"));
    // Without options the case counts, so 'Docs' in row 1 is passed over and row 3 is found.
    EXPECT_TRUE(qr->Locate(QStringLiteral("name"), {QStringLiteral("docs")}));
    EXPECT_EQ(qr->RecNo(), 3);
    // The first option ignores case. Row 3 is current and would match as well, but row 1 is found,
    // so the search does not simply go on from the current row.
    EXPECT_TRUE(qr->Locate(QStringLiteral("name"), {QStringLiteral("DOCS")}, {true, false}));
    EXPECT_EQ(qr->RecNo(), 1);
    // Several fields are separated by semicolons and take their values in the same order. The
    // second option accepts the beginning of a text, here "do" for "docs", while the number 9
    // still matches.
    EXPECT_TRUE(qr->Locate(QStringLiteral("id;name"), {9, QStringLiteral("do")}, {false, true}));
    EXPECT_EQ(qr->RecNo(), 3);
    EXPECT_FALSE(qr->Locate(QStringLiteral("id"), {4}));
    EXPECT_EQ(qr->RecNo(), 3) << "an unsuccessful locate leaves the row";

    // The text "5" finds the integer 5, so the types of key and column need not agree.
    EXPECT_EQ(qr->Lookup(QStringLiteral("id"), {QStringLiteral("5")}, QStringLiteral("SourceData")).toString(), QStringLiteral("x"));
    // A NULL in the found row and a missing row both give a null result, so a caller cannot tell
    // the two apart by the look-up.
    EXPECT_TRUE(qr->Lookup(QStringLiteral("id"), {3}, QStringLiteral("SourceData")).isNull());
    EXPECT_TRUE(qr->Lookup(QStringLiteral("id"), {4}, QStringLiteral("SourceData")).isNull());
    EXPECT_EQ(qr->RecNo(), 3) << "a look-up leaves the row";
}

TEST_F(CatalogueTest, BoundParametersAndInsertId)
{
    TSQLiteQuery qr(cn_.get());
    qr.SQL = QStringLiteral("INSERT INTO Log (task_id, log) VALUES (:T, :F_DATA)");
    // Parameter names match regardless of case and with or without the colon: "t" fills :T here,
    // and the next one is given with its colon.
    qr.SetParam(QStringLiteral("t"), 4);
    qr.SetParam(QStringLiteral(":F_DATA"), QByteArray("\x01\x02", 2));
    qr.Execute();
    EXPECT_EQ(qr.RowsAffected(), 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT hex(log) FROM Log WHERE id=%1").arg(qr.LastInsertId())).toString(), QStringLiteral("0102"));
    // A byte array has to arrive as a blob; hex() alone would give 0102 for a text of the same
    // bytes too.
    EXPECT_EQ(scalar(QStringLiteral("SELECT typeof(log) FROM Log")).toString(), QStringLiteral("blob"));
}

// A statement run again is kept prepared between runs: its new values
// hold, a failed run leaves nothing behind, a kept one locks nothing for
// other programs and sees a changed table.
TEST_F(CatalogueTest, StatementRunAgainTakesItsNewValuesLocksNothingAndFollowsTheTable)
{
    const QString insert = QStringLiteral("INSERT INTO Ini (name, value) VALUES (:N, :V)");
    const QString select = QStringLiteral("SELECT * FROM Ini WHERE name=:N");
    // Each run makes a new query object with the same SQL text, so whatever is kept prepared has
    // to outlive the single query.
    const auto run = [&](const QString &sql, const QVariantMap &params) {
        auto qr = std::make_unique<TSQLiteQuery>(cn_.get());
        qr->SQL = sql;
        for (auto it = params.cbegin(); it != params.cend(); ++it)
            qr->SetParam(it.key(), it.value());
        qr->Open();
        return qr;
    };
    for (const char *name : {"a", "b"})
        run(insert, {{QStringLiteral("N"), QString::fromLatin1(name)}, {QStringLiteral("V"), QString::fromLatin1(name) + QLatin1Char('1')}});
    // The row 'a' already has id 1, so this insert breaks the key and fails while its statement is
    // running.
    EXPECT_THROW(run(QStringLiteral("INSERT INTO Ini (id, name) VALUES (1, :N)"), {{QStringLiteral("N"), QStringLiteral("c")}}),
                 ESQLiteError);
    // The last run of this insert bound 'b1' to :V. If old values stayed bound, 'c' would be
    // stored with 'b1'.
    run(insert, {{QStringLiteral("N"), QStringLiteral("c")}}); // :V left unbound: NULL
    EXPECT_EQ(run(select, {{QStringLiteral("N"), QStringLiteral("b")}})->FieldByName(QStringLiteral("value")).AsString(),
              QStringLiteral("b1"));
    EXPECT_TRUE(run(select, {{QStringLiteral("N"), QStringLiteral("c")}})->FieldByName(QStringLiteral("value")).IsNull());

    const auto second = openSecond();
    // This write from another connection would fail if the kept select still held its read lock on
    // the file.
    EXPECT_TRUE(RunSQLite(second.get(), QStringLiteral("INSERT INTO Ini (name, value) VALUES ('d', 'd1')"), false, false));
    // The select was prepared when the table had fewer columns. It has to be prepared again for
    // its * to take in the new one.
    ASSERT_TRUE(RunSQLite(second.get(), QStringLiteral("ALTER TABLE Ini ADD COLUMN extra TEXT DEFAULT 'x'"), false, false));
    const auto after = run(select, {{QStringLiteral("N"), QStringLiteral("d")}});
    EXPECT_EQ(after->FieldByName(QStringLiteral("value")).AsString(), QStringLiteral("d1"));
    EXPECT_EQ(after->FieldByName(QStringLiteral("extra")).AsString(), QStringLiteral("x"));
}

TEST_F(CatalogueTest, RolledBackTransactionLeavesNothing)
{
    cn_->StartTransaction();
    ASSERT_TRUE(RunSQLite(cn_.get(), QStringLiteral("INSERT INTO Ini (name, value) VALUES ('a', '1')"), true, false));
    cn_->Rollback();
    EXPECT_FALSE(cn_->InTransaction());
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM Ini")).toInt(), 0);

    // The same insert follows on the same connection, so the count of 1 shows both that the commit
    // holds and that a rollback leaves the connection usable.
    cn_->StartTransaction();
    ASSERT_TRUE(RunSQLite(cn_.get(), QStringLiteral("INSERT INTO Ini (name, value) VALUES ('a', '1')"), true, false));
    cn_->Commit();
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM Ini")).toInt(), 1);
}

// A statement of another thread waits for the running transaction, also
// beyond the waiting passes (which only end in a warning), so that no
// statement runs inside a transaction that is not its own.
TEST_F(CatalogueTest, OtherThreadWaitsForTheTransactionOfThisOne)
{
    // Two passes of five polls at 1 ms make the 10 ms named in the expected warning.
    CatalogueRetrySettings().waitPasses = 2;
    CatalogueRetrySettings().waitPollMs = 1;
    CatalogueRetrySettings().waitPollsPerPass = 5;

    cn_->StartTransaction();
    ASSERT_TRUE(RunSQLite(cn_.get(), QStringLiteral("INSERT INTO Ini (name, value) VALUES ('mine', '1')"), true, false));
    // The waiting thread traces the statement it is waiting for, so a statement with a password is
    // set here to check that the trace masks it.
    cn_->SetCurrentSQL(QStringLiteral("INSERT INTO Connections (AccessParam) VALUES ('FTPpassword=hunter2')"));

    std::atomic<bool> done{false};
    std::thread other([&] {
        RunSQLite(cn_.get(), QStringLiteral("INSERT INTO Ini (name, value) VALUES ('other', '2')"), true, false);
        done = true;
    });
    // The wait is fifteen times as long as the passes take, so the other thread is past its
    // warning and must still be blocked.
    QThread::msleep(150);
    EXPECT_FALSE(done);
    // The rollback has to come before the join. The other thread waits for the transaction to end,
    // and joining first would leave both waiting for good.
    cn_->Rollback();
    other.join();
    EXPECT_TRUE(done);

    // Only the other thread's row: the rolled-back one did not take it along.
    EXPECT_EQ(scalar(QStringLiteral("SELECT group_concat(name) FROM Ini")).toString(), QStringLiteral("other"));
    // The trace is read after the join, when the other thread can write no more lines.
    const QString t = trace();
    EXPECT_TRUE(t.contains(QStringLiteral("- WaitForSQLfunc_running: WaitingSQL: INSERT INTO Ini (name, value) VALUES ('other', '2')")));
    EXPECT_TRUE(t.contains(QStringLiteral("RunSQLite: IsSQLfunc_running -Warning. Full cycle finished (k=2 of 2, waiting: 10 ms).")));
    EXPECT_TRUE(t.contains(QStringLiteral("FTPpassword=***"))) << t.toStdString();
    EXPECT_FALSE(t.contains(QStringLiteral("hunter2")));
    EXPECT_TRUE(cn_->CurrentSQL().isEmpty());
}

TEST_F(CatalogueTest, WaitThatEndsInTheFirstPassWritesOnlyItsOpeningLines)
{
    std::atomic<bool> held{false};
    std::thread holder([&] {
        // The guard holds the connection until the end of this function. The flag is set after it,
        // so the main thread sees true only once the connection is taken.
        TStatementGuard guard(cn_.get(), QStringLiteral("holder"), QStringLiteral("SELECT 1"));
        held = true;
        QThread::msleep(30);
    });
    // Without this wait SELECT 2 could run before the holder has started, and no waiting would be
    // traced.
    while (!held)
        QThread::yieldCurrentThread();
    RunSQLite(cn_.get(), QStringLiteral("SELECT 2"), false, false);
    holder.join();
    // The last line shows an empty current statement, since the holder's guard has cleared it by
    // then. A hold beyond the first pass would add further lines and fail the exact comparison.
    EXPECT_EQ(traceLines(), (QStringList{QStringLiteral("- WaitForSQLfunc_running: CurrentSQL: SELECT 1"),
                                         QStringLiteral("- WaitForSQLfunc_running: WaitingSQL: SELECT 2"),
                                         QStringLiteral("Waiting OK. CurrentSQL=")}));
}
