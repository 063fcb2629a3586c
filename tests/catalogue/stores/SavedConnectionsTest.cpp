// Saved connections against a real catalogue: look-up, saving with shared
// rows, the connection lists and combo boxes, where a connection is used.
#include "support/CatalogueFixture.h"

#include "catalogue/stores/Params.h"
#include "catalogue/engine/RunSQLite.h"
#include "catalogue/stores/SavedConnections.h"
#include "foundation/display/EventRunText.h"
#include "foundation/stored/StoredTexts.h"
#include "ui/ConnectionCombo.h"

#include <QComboBox>

namespace {

class SavedConnectionsTest : public CatalogueTest {
protected:
    // Flattens the table to one string, id:DataType:AccessParam:Description, with rows joined by
    // '|' in id order. A NULL description shows as '-', which tells it apart from an empty one.
    QString rows() const
    {
        return scalar(QStringLiteral("SELECT group_concat(id || ':' || DataType || ':' || AccessParam || ':' || ifnull(Description, '-'), '|') "
                                     "FROM (SELECT * FROM Connections ORDER BY id)"))
            .toString();
    }
};

// kFtpA and kFtpA2 share address, port and login and differ in password and an extra key, so they
// count as one connection. kFtpB has another login and counts as a different one.
const QString kFtpA = QStringLiteral("FTPAddress=ftp.example.org#FTPPort=21#FTPlogin=u#FTPpassword=p1");
const QString kFtpA2 = QStringLiteral("FTPAddress=ftp.example.org#FTPPort=21#FTPlogin=u#FTPpassword=p2#Passive=1");
const QString kFtpB = QStringLiteral("FTPAddress=ftp.example.org#FTPPort=21#FTPlogin=other#FTPpassword=p3");

} // namespace

TEST_F(SavedConnectionsTest, LookupByReference)
{
    ASSERT_TRUE(RunSQLite(cn_.get(), QStringLiteral("INSERT INTO Connections (id, DataType, AccessParam, Description) VALUES (12, 2, '%1', 'main')")
                                         .arg(kFtpA),
                          true, false));
    // Both outputs start with a marker text, so the checks can tell a value that was written from
    // one left alone.
    QString description = QStringLiteral("kept"), access = QStringLiteral("stale");
    LookupConnectionSettings(QStringLiteral("@12;"), QString(), description, access);
    EXPECT_EQ(access, kFtpA);
    EXPECT_EQ(description, QStringLiteral("main"));
    // A key name narrows the result to that key's value. The key matches regardless of case:
    // ftplogin finds FTPlogin.
    LookupConnectionSettings(QStringLiteral("@12;"), QStringLiteral("ftplogin"), description, access);
    EXPECT_EQ(access, QStringLiteral("u"));

    description = QStringLiteral("kept");
    // No row has id 13: the access text is cleared, while the description keeps what the caller
    // passed in.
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
    // The flag before the description decides whether the description is written. The next save of
    // this row passes false with an empty text, and the final check still finds d'1 there. A new
    // row saved with false gets NULL.
    SaveConnection(QString(), ckFTP, kFtpA, true, QStringLiteral("d'1"), isNew, ref);
    EXPECT_TRUE(isNew);
    EXPECT_EQ(ref, QStringLiteral("@1;"));

    // Same place and login: the row is reused and updated.
    SaveConnection(QString(), ckFTP, kFtpA2, false, QString(), isNew, ref);
    EXPECT_FALSE(isNew);
    EXPECT_EQ(ref, QStringLiteral("@1;"));
    // Another login is another connection.
    SaveConnection(QString(), ckFTP, kFtpB, false, QString(), isNew, ref);
    EXPECT_TRUE(isNew);
    EXPECT_EQ(ref, QStringLiteral("@2;"));

    // Cloud Mail has no identity: the same string twice makes two rows.
    SaveConnection(QString(), ckCloudMail, QStringLiteral("Login=x"), false, QString(), isNew, ref);
    // The first of the two calls makes row 3 and this one makes row 4, although kind and text are
    // equal.
    SaveConnection(QString(), ckCloudMail, QStringLiteral("Login=x"), false, QString(), isNew, ref);
    EXPECT_TRUE(isNew);
    EXPECT_EQ(ref, QStringLiteral("@4;"));

    // With a reference that row is written.
    SaveConnection(QStringLiteral("@2;"), ckFTP, kFtpB + QStringLiteral("#x=1"), true, QStringLiteral("second"), isNew, ref);
    EXPECT_FALSE(isNew);
    EXPECT_EQ(ref, QStringLiteral("@2;"));

    // Row 1 holds the later text kFtpA2 under its first description. Row 2 holds the text written
    // through its reference, and no other row was touched.
    EXPECT_EQ(rows(), QStringLiteral("1:2:%1:d'1|2:2:%2#x=1:second|3:6:Login=x:-|4:6:Login=x:-").arg(kFtpA2, kFtpB));
}

TEST_F(SavedConnectionsTest, ConnectionListsAndCombo)
{
    // Row 7 is inserted before row 3, but the list must show 3 first. The descriptions cover three
    // cases: empty, filled and NULL. Only the filled one adds brackets to the item text.
    ASSERT_TRUE(RunSQLite(cn_.get(),
                          QStringLiteral("INSERT INTO Connections (id, DataType, AccessParam, Description) VALUES "
                                         "(7, 2, 'FTPAddress=b#FTPPort=2121#FTPlogin=x', ''), (3, 2, 'FTPAddress=a#FTPPort=21#FTPlogin=y', 'office'), "
                                         "(5, 3, 'SFTPAddress=c#SFTPPort=22#SFTPlogin=z', NULL)"),
                          true, false));
    QComboBox cb;
    cb.addItem(QStringLiteral("old"));
    // The old item must go: the count of 3 is the two FTP rows plus the entry for a new
    // connection. That entry comes from the last argument, stands at the end and reads as id 0.
    Fill_cbConnections(&cb, ckFTP, true);
    ASSERT_EQ(cb.count(), 3);
    EXPECT_EQ(cb.itemText(0), QStringLiteral("FTP: a:21, User: y [office]"));
    EXPECT_EQ(cb.itemData(0).toInt(), 3);
    EXPECT_EQ(cb.itemText(1), QStringLiteral("FTP: b:2121, User: x"));
    EXPECT_EQ(cb.itemText(2), QStringLiteral("[643]<Новое подключение>"));
    EXPECT_EQ(cb.itemData(2).toInt(), 0);

    SelectConnectionInCombo(&cb, QStringLiteral("@7;"));
    EXPECT_EQ(cb.currentIndex(), 1);
    // Row 5 exists but is an SFTP connection, so the FTP list has no item for it.
    SelectConnectionInCombo(&cb, QStringLiteral("@5;"));
    EXPECT_EQ(cb.currentIndex(), 1) << "not in the list: the selection stays";

    // Refilling for another kind replaces the FTP items, and without the flag no entry for a new
    // connection is added.
    Fill_cbConnections(&cb, ckSFTP, false);
    ASSERT_EQ(cb.count(), 1);
    EXPECT_EQ(cb.itemText(0), QStringLiteral("SSH: c:22, User: z"));
}

TEST_F(SavedConnectionsTest, WhereUsed)
{
    // References are placed in each field that is searched. Task 3 holds @51, which must not match
    // a search for 5, so the closing semicolon counts. Task 2 has its reference on the second line
    // of StoragePaths. Task 1 uses 5 both directly and in a backup, and task 3 has two backups
    // with 6, to check that a task is named once.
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
    // The reference follows other text in the value and must still be found. It adds [Service
    // Settings] to the users of connection 9.
    SetParam(QStringLiteral("SMTPsettingsForErrorsInService"), QStringLiteral("x@9;"), error);

    // The expected count includes the bracketed entries: for 6 it is one task plus the garbage
    // entry, so 2.
    struct Case {
        int id;
        int kind;
        QString names;
        int count;
    } cases[] = {
        {5, ckFTP, QStringLiteral("Docs, Photos"), 2},         // a task in sources and in a backup: once
        {6, ckSFTP, QStringLiteral("Other, [Garbage]"), 2},    // only backups, and a garbage row
        {7, ckWebDAV, QStringLiteral("[Garbage]"), 1},
        {8, ckCloudMail, QString(), 0},
        {9, ckSMTP, QStringLiteral("Photos, [Service Settings]"), 2},
        {5, 1, QString(), 0},                                           // not a saved-connection kind
    };
    for (const Case &c : cases) {
        // Both outputs start with wrong values, so a call that finds nothing must still set an
        // empty text and 0. The last case does this for id 5, which has users under another kind.
        QString names = QStringLiteral("stale");
        int count = -1;
        GetWhereUsed_Connection(c.id, c.kind, names, count);
        EXPECT_EQ(names, c.names) << c.id;
        EXPECT_EQ(count, c.count) << c.id;
    }
}

// The flag chooses which bracketed note follows the event text. The event text itself stays
// unchanged in front of it.
TEST(EventRunText, OnceADayOrEveryTime)
{
    EXPECT_EQ(Add_OnlyOneTime(QStringLiteral("При входе"), true), QStringLiteral("При входе ([994]1 раз в день)"));
    EXPECT_EQ(Add_OnlyOneTime(QStringLiteral("При входе"), false), QStringLiteral("При входе ([149]каждый раз)"));
}
