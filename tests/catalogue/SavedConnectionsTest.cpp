// Saved connections against a real catalogue: look-up, saving with shared
// rows, the connection lists and combo boxes, where a connection is used.
#include "CatalogueFixture.h"

#include "catalogue/ConnectionCombo.h"
#include "catalogue/ConnectionStringTexts.h"
#include "catalogue/EventRunText.h"
#include "catalogue/Params.h"
#include "catalogue/RunSQLite.h"
#include "catalogue/SavedConnections.h"

#include <QComboBox>

namespace {

// Small stand-ins for the connection-string functions of the program.
QString testGetVal(const QString &text, const QString &key)
{
    // Only the first equals sign splits key from value, so a value may hold more of them. Keys
    // match in any case, and a missing key gives an empty text.
    for (const QString &pair : text.split(QLatin1Char('#')))
        if (pair.section(QLatin1Char('='), 0, 0).compare(key, Qt::CaseInsensitive) == 0)
            return pair.section(QLatin1Char('='), 1);
    return {};
}

// Installs the three text functions for the length of a test: a value look-up, an identity made of
// address and login, and a label starting with the kind. The identity function ignores the kind,
// so for "Login=x" it returns just "#"; that Cloud Mail rows are not shared is therefore decided
// outside it.
class SavedConnectionsTest : public CatalogueTest {
protected:
    void SetUp() override
    {
        CatalogueTest::SetUp();
        SetConnectionStringTexts({testGetVal,
                                  [](int, const QString &s) {
                                      return testGetVal(s, QStringLiteral("FTPAddress")) + QLatin1Char('#')
                                             + testGetVal(s, QStringLiteral("FTPlogin"));
                                  },
                                  [](int kind, const QString &s) {
                                      return QStringLiteral("%1: ").arg(kind) + testGetVal(s, QStringLiteral("FTPAddress"));
                                  }});
    }
    void TearDown() override
    {
        // The functions are set outside the fixture object, so they are taken back before the base
        // class tears down.
        SetConnectionStringTexts({});
        CatalogueTest::TearDown();
    }
    QString rows() const
    {
        // Joining NULL to a text gives NULL, and group_concat skips NULLs, so without ifnull a row
        // lacking a description would vanish from the result. The inner query puts the rows in id
        // order.
        return scalar(QStringLiteral("SELECT group_concat(id || ':' || DataType || ':' || AccessParam || ':' || ifnull(Description, '-'), '|') "
                                     "FROM (SELECT * FROM Connections ORDER BY id)"))
            .toString();
    }
};

// The first two strings differ only in the password and so share the identity "ftp.example.org#u";
// the third has another login.
const QString kFtpA = QStringLiteral("FTPAddress=ftp.example.org#FTPlogin=u#FTPpassword=p1");
const QString kFtpA2 = QStringLiteral("FTPAddress=ftp.example.org#FTPlogin=u#FTPpassword=p2");
const QString kFtpB = QStringLiteral("FTPAddress=ftp.example.org#FTPlogin=other#FTPpassword=p3");

} // namespace

TEST_F(SavedConnectionsTest, LookupByReference)
{
    ASSERT_TRUE(RunSQLite(cn_.get(), QStringLiteral("INSERT INTO Connections (id, DataType, AccessParam, Description) VALUES (12, 2, '%1', 'main')")
                                         .arg(kFtpA),
                          true, false));
    // Both start with values that differ from the stored ones, so the checks show that the look-up
    // really replaced them.
    QString description = QStringLiteral("kept"), access = QStringLiteral("stale");
    LookupConnectionSettings(QStringLiteral("@12;"), QString(), description, access);
    EXPECT_EQ(access, kFtpA);
    EXPECT_EQ(description, QStringLiteral("main"));
    // With a key given, only that value comes back; "ftplogin" also shows that case does not
    // matter.
    LookupConnectionSettings(QStringLiteral("@12;"), QStringLiteral("ftplogin"), description, access);
    EXPECT_EQ(access, QStringLiteral("u"));

    description = QStringLiteral("kept");
    // An unknown id empties the access text but leaves the description alone.
    LookupConnectionSettings(QStringLiteral("@13;"), QString(), description, access);
    EXPECT_TRUE(access.isEmpty());
    EXPECT_EQ(description, QStringLiteral("kept"));

    // A reference that is not one never reaches the SQL text.
    EXPECT_THROW(LookupConnectionSettings(QStringLiteral("@1 OR 1=1;"), QString(), description, access), EAssertionFailed);
}

TEST_F(SavedConnectionsTest, SavingSharesRowsWithTheSameIdentity)
{
    bool isNew = false;
    QString ref;
    // The apostrophe in the description would break an SQL text that did not escape it.
    SaveConnection(QString(), kConnectionFTP, kFtpA, true, QStringLiteral("d'1"), isNew, ref);
    EXPECT_TRUE(isNew);
    EXPECT_EQ(ref, QStringLiteral("@1;"));

    // Same place and login: the row is reused and updated.
    SaveConnection(QString(), kConnectionFTP, kFtpA2, false, QString(), isNew, ref);
    EXPECT_FALSE(isNew);
    EXPECT_EQ(ref, QStringLiteral("@1;"));
    // Another login is another connection.
    SaveConnection(QString(), kConnectionFTP, kFtpB, false, QString(), isNew, ref);
    EXPECT_TRUE(isNew);
    EXPECT_EQ(ref, QStringLiteral("@2;"));

    // Cloud Mail has no identity: the same string twice makes two rows.
    SaveConnection(QString(), kConnectionCloudMail, QStringLiteral("Login=x"), false, QString(), isNew, ref);
    SaveConnection(QString(), kConnectionCloudMail, QStringLiteral("Login=x"), false, QString(), isNew, ref);
    // The flag is checked only after the second save; reference 4 shows that the first one took
    // row 3.
    EXPECT_TRUE(isNew);
    EXPECT_EQ(ref, QStringLiteral("@4;"));

    // With a reference that row is written.
    SaveConnection(QStringLiteral("@2;"), kConnectionFTP, kFtpB + QStringLiteral("#x=1"), true, QStringLiteral("second"), isNew, ref);
    EXPECT_FALSE(isNew);
    EXPECT_EQ(ref, QStringLiteral("@2;"));

    // Row 1 has the second save's password but still the first one's description, because that
    // save passed false with an empty text. Row 2 has the string and description written through
    // its reference.
    EXPECT_EQ(rows(), QStringLiteral("1:2:%1:d'1|2:2:%2#x=1:second|3:6:Login=x:-|4:6:Login=x:-").arg(kFtpA2, kFtpB));
}

TEST_F(SavedConnectionsTest, ConnectionListsAndCombo)
{
    // Row 7 goes in before row 3, so plain insertion order would fail the checks below. Row 5 is
    // of another kind and must stay out of the FTP list.
    ASSERT_TRUE(RunSQLite(cn_.get(),
                          QStringLiteral("INSERT INTO Connections (id, DataType, AccessParam, Description) VALUES "
                                         "(7, 2, 'FTPAddress=b', ''), (3, 2, 'FTPAddress=a', 'office'), (5, 3, 'FTPAddress=c', NULL)"),
                          true, false));
    QComboBox cb;
    cb.addItem(QStringLiteral("old"));
    Fill_cbConnections(&cb, kConnectionFTP, true);
    // Two connections and the entry for a new one; the "old" item must be gone.
    ASSERT_EQ(cb.count(), 3);
    EXPECT_EQ(cb.itemText(0), QStringLiteral("2: a [office]"));
    EXPECT_EQ(cb.itemData(0).toInt(), 3);
    // An empty description adds no brackets.
    EXPECT_EQ(cb.itemText(1), QStringLiteral("2: b"));
    EXPECT_EQ(cb.itemText(2), QStringLiteral("[643]<Новое подключение>"));
    // Carrying no id is what sets the last entry apart from saved connections.
    EXPECT_FALSE(cb.itemData(2).isValid());

    SelectConnectionInCombo(&cb, QStringLiteral("@7;"));
    EXPECT_EQ(cb.currentIndex(), 1);
    SelectConnectionInCombo(&cb, QStringLiteral("@5;"));
    EXPECT_EQ(cb.currentIndex(), 1) << "not in the list: the selection stays";

    Fill_cbConnections(&cb, kConnectionSFTP, false);
    // Only row 5 remains: the refill cleared the FTP items, and false leaves out the entry for a
    // new connection.
    EXPECT_EQ(cb.count(), 1);
}

TEST_F(SavedConnectionsTest, WhereUsed)
{
    // Reference 51 in task 3 must not count as a use of 5. Task 2 has its reference on the second
    // line of the storage paths, and task 3 has two backups with the same reference, which must
    // name it once.
    ASSERT_TRUE(RunSQLite(cn_.get(),
                          QStringLiteral("INSERT INTO Tasks (id, name, SourceData, StoragePaths, EmailNotifyConnection) VALUES "
                                         "(1, 'Docs', 'AccessParam=@5;', '', ''),"
                                         "(2, 'Photos', '', 'FullPath=/x\r\nAccessParam=@5;\r\n', '@9;'),"
                                         "(3, 'Other', 'AccessParam=@51;', '', '');"
                                         "INSERT INTO Backups (task_id, SourceData) VALUES (1, 'AccessParam=@5;'), (3, 'AccessParam=@6;'), "
                                         "(3, 'AccessParam=@6;');"
                                         "INSERT INTO Garbage (AccessParam) VALUES ('@6;'), ('@7;')"),
                          true, false));
    LoadParams(cn_.get()); // empty table: the list stays empty
    QString error;
    // The reference stands inside a longer value, and finding it there gives the "[Service
    // Settings]" name for id 9.
    SetParam(QStringLiteral("SMTPsettingsForErrorsInService"), QStringLiteral("x@9;"), error);

    // Id 5 appears twice on purpose: the same references count for the FTP kind but not for kind
    // 1.
    struct Case {
        int id;
        int kind;
        QString names;
        int count;
    } cases[] = {
        {5, kConnectionFTP, QStringLiteral("Docs, Photos"), 2},         // a task in sources and in a backup: once
        {6, kConnectionSFTP, QStringLiteral("Other, [Garbage]"), 2},    // only backups, and a garbage row
        {7, kConnectionWebDAV, QStringLiteral("[Garbage]"), 1},
        {8, kConnectionCloudMail, QString(), 0},
        {9, kConnectionSMTP, QStringLiteral("Photos, [Service Settings]"), 2},
        {5, 1, QString(), 0},                                           // not a saved-connection kind
    };
    for (const Case &c : cases) {
        // Starting from "stale" and -1 shows that both results are set even when no use is found,
        // as for id 8.
        QString names = QStringLiteral("stale");
        int count = -1;
        GetWhereUsed_Connection(c.id, c.kind, names, count);
        EXPECT_EQ(names, c.names) << c.id;
        EXPECT_EQ(count, c.count) << c.id;
    }
}

// Needs no catalogue, so it runs without the fixture. Both values of the flag add a bracketed
// text; false does not leave the name bare.
TEST(EventRunText, OnceADayOrEveryTime)
{
    EXPECT_EQ(Add_OnlyOneTime(QStringLiteral("При входе"), true), QStringLiteral("При входе ([994]1 раз в день)"));
    EXPECT_EQ(Add_OnlyOneTime(QStringLiteral("При входе"), false), QStringLiteral("При входе ([149]каждый раз)"));
}
