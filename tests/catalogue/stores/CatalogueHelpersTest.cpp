// Retried locate and look-up, the column lists without BLOBs, the write probe.
#include "support/CatalogueFixture.h"

#include "catalogue/engine/BlobText.h"
#include "catalogue/engine/CatalogueRetries.h"
#include "catalogue/stores/ColumnLists.h"
#include "catalogue/engine/DatasetSearch.h"
#include "catalogue/engine/RunSQLite.h"
#include "foundation/diagnostics/GlobalVariables.h"

#include <QElapsedTimer>

// Holds an open result set over two tasks: id 1 with a NULL SourceData and id 2 with 'src'. The
// searches run over these fetched rows, which is why the traces below report RecordCount=2.
class DatasetSearchTest : public CatalogueTest {
protected:
    void SetUp() override
    {
        CatalogueTest::SetUp();
        ASSERT_TRUE(RunSQLite(cn_.get(), QStringLiteral("INSERT INTO Tasks (id, name, SourceData) VALUES (1, 'A', NULL), (2, 'B', 'src')"),
                              true, false));
        ASSERT_TRUE(RunSQLite(cn_.get(), QStringLiteral("SELECT * FROM Tasks ORDER BY id"), true, qr_, false, false));
        // Cleared last, so that the trace holds only what the search under test writes and not the
        // lines of the set-up statements.
        clearTrace();
    }
    std::unique_ptr<TSQLiteQuery> qr_;
};

TEST_F(DatasetSearchTest, LocateTriesTenTimesWithAPauseAfterEach)
{
    // Has to be set before the first search: the time bound below is worked out from this pause.
    CatalogueRetrySettings().locatePauseMs = 20;
    EXPECT_TRUE(qrLocate(qr_.get(), QStringLiteral("id"), {2}));
    EXPECT_EQ(qr_->FieldByName(QStringLiteral("name")).AsString(), QStringLiteral("B"));

    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(qrLocate(qr_.get(), QStringLiteral("id"), {7}));
    // Ten tries with 20 ms after each give at least 200 ms. If the pause after the last try were
    // dropped, the sum would be 180 ms and this would fail. There is no upper bound, since a busy
    // machine may take longer.
    EXPECT_GE(t.elapsed(), 10 * 20);
    // A null query raises here, while qrLookup traces it and goes on trying.
    EXPECT_THROW(qrLocate(nullptr, QStringLiteral("id"), {1}), EAssertionFailed);
}

TEST_F(DatasetSearchTest, LookupCases)
{
    // One look-up by id: the field to read, the text expected back and the complete list of trace
    // lines expected.
    struct Case {
        QVariant id;
        QString field;
        QString result;
        QStringList trace;
    } cases[] = {
        {2, QStringLiteral("SourceData"), QStringLiteral("src"), {}},
        {2, QStringLiteral("id"), QStringLiteral("2"), {}},
        // the record exists, its field is NULL: empty at once
        {1, QStringLiteral("SourceData"), QString(), {}},
        // no such record: traced at the first and the last try only
        {9, QStringLiteral("name"), QString(),
         {QStringLiteral("QKUtils.qrLookup: record not found, i=1, KeyField=id, KeyValue=9, ResultField=name, qr.RecordCount=2"),
          QStringLiteral("QKUtils.qrLookup: record not found, i=100, KeyField=id, KeyValue=9, ResultField=name, qr.RecordCount=2")}},
    };
    for (const Case &c : cases) {
        clearTrace();
        // Starts non-empty, so an empty result shows that qrLookup cleared the variable and did
        // not merely leave it alone.
        QString out = QStringLiteral("stale");
        qrLookup(qr_.get(), QStringLiteral("id"), {c.id}, c.field, out);
        EXPECT_EQ(out, c.result);
        // The whole list is compared, so a line from any try between 1 and 100 would fail the case
        // of id 9.
        EXPECT_EQ(traceLines(), c.trace);
    }
}

TEST_F(DatasetSearchTest, LookupOfAnUnknownFieldIsTriedAndTraced)
{
    // An exception is traced at every try, unlike a missing record: three tries give three lines
    // here, where a missing record would give two.
    CatalogueRetrySettings().lookupTries = 3;
    QString out;
    qrLookup(qr_.get(), QStringLiteral("id"), {1}, QStringLiteral("nope"), out);
    EXPECT_TRUE(out.isEmpty());
    const QStringList lines = traceLines();
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], QStringLiteral("QKUtils.qrLookup exception: Field 'nope' not found, qr.RecordCount=2, Next attempt ..."));

    clearTrace();
    qrLookup(nullptr, QStringLiteral("id"), {1}, QStringLiteral("name"), out);
    // value(0) yields an empty string when nothing was traced, so the check fails with a plain
    // mismatch and not with an index out of range.
    EXPECT_EQ(traceLines().value(0), QStringLiteral("QKUtils.qrLookup qr=nil, Next attempt ..."));
}

TEST_F(CatalogueTest, ColumnListsLeaveOutTheBLOBColumns)
{
    // Fills the three FieldListWithoutBLOB_ variables checked below. Each name is quoted, so a
    // list can be pasted straight after SELECT.
    ASSERT_TRUE(GetFieldListWithoutBLOB_AllTables(cn_.get()));
    EXPECT_EQ(FieldListWithoutBLOB_Log, QStringLiteral(R"("id", "task_id", "task_start", "status")"));
    EXPECT_EQ(FieldListWithoutBLOB_Tasks,
              QStringLiteral(R"("id", "name", "SourceData", "StoragePaths", "EmailNotifyConnection")"));
    EXPECT_EQ(FieldListWithoutBLOB_Backups, QStringLiteral(R"("id", "task_id", "SourceData", "StoragePaths")"));

    QString list = QStringLiteral("x");
    EXPECT_FALSE(GetFieldListWithoutBLOB(cn_.get(), QStringLiteral("Missing"), list));
    EXPECT_TRUE(list.isEmpty());
}

// Names come from the catalogue file: pasted into a statement they are
// identifiers, whatever they hold.
TEST_F(CatalogueTest, HostileColumnNamesStayNames)
{
    // A double quote inside a quoted name is doubled, so the table is Odd"Table and the third
    // column a"b. Without quotes the second column's name would end the select list early and turn
    // the rest of the statement into a comment.
    cn_->ExecSQL(QStringLiteral(R"(CREATE TABLE "Odd""Table" (id INTEGER, "x FROM Ini; --" TEXT, "a""b" TEXT, pic BLOB);)"
                                R"(INSERT INTO "Odd""Table" VALUES (1, 'one', 'two', x'00');)"));
    QString list;
    ASSERT_TRUE(GetFieldListWithoutBLOB(cn_.get(), QStringLiteral("Odd\"Table"), list));
    EXPECT_EQ(list, QStringLiteral(R"("id", "x FROM Ini; --", "a""b")"));
    std::unique_ptr<TSQLiteQuery> qr;
    // Running the list shows that SQLite reads it as three column names; comparing the text alone
    // would not.
    ASSERT_TRUE(RunSQLite(cn_.get(), QStringLiteral("SELECT ") + list + QStringLiteral(R"( FROM "Odd""Table")"), true, qr,
                          false, false));
    EXPECT_EQ(qr->FieldByName(QStringLiteral("x FROM Ini; --")).AsString(), QStringLiteral("one"));
    EXPECT_EQ(qr->FieldByName(QStringLiteral("a\"b")).AsString(), QStringLiteral("two"));

    // Table and column are passed as plain names and quoted by the callee, while the condition is
    // passed as ready SQL.
    ASSERT_TRUE(UpdateBlobText(cn_.get(), QStringLiteral("Odd\"Table"), QStringLiteral("a\"b"), QStringLiteral("id=1"),
                               QStringLiteral("three"), false));
    EXPECT_EQ(scalar(QStringLiteral(R"(SELECT "a""b" FROM "Odd""Table")")).toString(), QStringLiteral("three"));
}

TEST_F(CatalogueTest, WriteProbe)
{
    QString error = QStringLiteral("stale");
    TryToWrite(error);
    EXPECT_TRUE(error.isEmpty());
    // The probe leaves no row behind in Ini.
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM Ini")).toInt(), 0);

    // SQLite now refuses writes on this connection although the file itself stays writable, so the
    // failure does not depend on file permissions.
    cn_->ExecSQL(QStringLiteral("PRAGMA query_only = 1;"));
    GV.WorkPath = QStringLiteral("C:\\Work\\");
    TryToWrite(error);
    EXPECT_EQ(error, QStringLiteral("You don't have permissions to write to the \"C:\\Work\\VarnokBackup.tid\" file.\n\n"
                                    "attempt to write a readonly database"));
    // A failed probe must not leave its transaction open, or later statements on this connection
    // would run inside it.
    EXPECT_FALSE(cn_->InTransaction());
}
