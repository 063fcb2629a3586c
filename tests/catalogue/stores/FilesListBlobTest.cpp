// Files lists stored in the catalogue as zlib streams, and the garbage rows.
#include "support/CatalogueFixture.h"

#include "catalogue/engine/CatalogueRetries.h"
#include "catalogue/stores/FilesListBlob.h"
#include "catalogue/stores/Garbage.h"
#include "catalogue/stores/Params.h"
#include "catalogue/engine/RunSQLite.h"
#include "foundation/files/AccessLists.h"
#include "foundation/stored/FilesListBuilder.h"
#include "foundation/text/ErrorContext.h"
#include "support/CatalogueBuilder.h"
#include "support/FilesListWriter.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

namespace {

// zlib of python3's standard library, as an independent writer and reader.
QByteArray python3Zlib(const char *call, const QByteArray &input)
{
    QProcess p;
    // The name of the call goes in for %1 and its extra argument for %2: "compress" becomes
    // zlib.compress(data,9), "decompress" becomes zlib.decompress(data).
    p.start(QStringLiteral("python3"),
            {QStringLiteral("-c"), QStringLiteral("import sys,zlib; sys.stdout.buffer.write(zlib.%1(sys.stdin.buffer.read()%2))")
                                       .arg(QLatin1String(call), QLatin1String(qstrcmp(call, "compress") == 0 ? ",9" : ""))});
    p.write(input);
    // Python reads its input up to the end, so without this the script would go on waiting until
    // the time-out below.
    p.closeWriteChannel();
    p.waitForFinished(60000);
    return p.readAllStandardOutput();
}

QString listHelper() { return TestBinDir() + QStringLiteral("/catalogue_helper"); }

// Compares two lists element by element. It returns void because ASSERT_EQ leaves the function
// with a plain return.
void expectSameLists(const PMassSourceFiles &got, const PMassSourceFiles &want)
{
    // Checked before the loop, which indexes both lists by the size of the wanted one.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        const TSourceFile &g = got[i], &w = want[i];
        EXPECT_EQ(g.SourcePath, w.SourcePath);
        EXPECT_EQ(g.DestPath, w.DestPath);
        EXPECT_EQ(g.Parent_ix, w.Parent_ix);
        EXPECT_EQ(g.IsFile, w.IsFile);
        EXPECT_EQ(g.IsEndNode, w.IsEndNode);
        // Files keep their size, and so does a top folder, whose Parent_ix is -1. A folder further
        // down is expected back with 0, whatever size the built list gave it.
        EXPECT_EQ(g.Size, w.IsFile ? w.Size : (w.Parent_ix == -1 ? w.Size : 0));
        EXPECT_EQ(g.ModifDate, w.ModifDate);
        EXPECT_EQ(g.CreationDate, w.CreationDate);
        EXPECT_EQ(g.Attr, w.Attr);
        EXPECT_EQ(g.Permissions, w.Permissions);
        EXPECT_EQ(g.NeedAction, w.NeedAction);
        // Stops at the first element that differs, so that one shifted entry in a list of
        // thousands does not report every element after it.
        if (::testing::Test::HasFailure())
            return;
    }
}

// Gives each test one row in Backups whose FilesList is still NULL, and a temporary folder of its
// own in which leftovers can be counted.
class FilesListBlobTest : public CatalogueTest {
protected:
    void SetUp() override
    {
        CatalogueTest::SetUp();
        QString error;
        // Points the temporary folder into the test's directory; tempFiles() looks there for files
        // left behind.
        SetParam(QStringLiteral("TempFolder"), temp(), error);
        std::unique_ptr<TSQLiteQuery> qr;
        // Both statements go in one call, and the result set is that of the SELECT. The highest id
        // is the row just inserted.
        RunSQLite(cn_.get(), QStringLiteral("INSERT INTO Backups (task_id) VALUES (1); SELECT max(id) FROM Backups"), true, qr,
                  false, false);
        backupId_ = qr->Fields(0).AsInteger();
    }
    QString temp() const { return dir_.file(QStringLiteral("temp")); }
    QString where() const { return QStringLiteral("id=%1").arg(backupId_); }
    // Hidden files are listed too, so a temporary file whose name begins with a dot is not missed.
    QStringList tempFiles() const { return QDir(temp()).entryList(QDir::Files | QDir::Hidden); }
    // Writes the bytes straight into the column without FILE_to_BLOB, so a test can store a
    // foreign, cut or damaged stream.
    void storeRaw(const QByteArray &bytes)
    {
        ASSERT_TRUE(RunSQLite(cn_.get(), QStringLiteral("UPDATE Backups SET FilesList=%1 WHERE %2").arg(SqlLiteral(bytes), where()),
                              false, false));
    }
    PMassSourceFiles load(QString &error, QString *block = nullptr)
    {
        PMassSourceFiles files(1); // whatever the list held goes first
        QString b;
        LoadFilesListFromDB(cn_.get(), QStringLiteral("Backups"), QStringLiteral("FilesList"), where(), files, b, true,
                            error);
        if (block)
            *block = b;
        return files;
    }
    QString writeInput(const QByteArray &text) const { return dir_.write(QStringLiteral("in/list.txt"), text); }
    void store(const QString &file, QString &error)
    {
        FILE_to_BLOB(cn_.get(), QStringLiteral("Backups"), QStringLiteral("FilesList"), where(), file, true, error);
    }

    int backupId_ = 0;
};

// A chain of three: a top folder with a Cyrillic name, a folder in it, and a file in that.
// Parent_ix is the index of the parent in the same list, so parents stand before their children.
// The date 46000.25 has an exact binary form, so it can be compared for equality after the round
// trip.
PMassSourceFiles smallList()
{
    PMassSourceFiles f(3);
    f[0].SourcePath = QStringLiteral("C:\\Данные");
    f[0].DestPath = QStringLiteral("Данные");
    f[1].Parent_ix = 0;
    f[1].SourcePath = QStringLiteral("a");
    f[1].Permissions = QStringLiteral("[0]");
    f[2].Parent_ix = 1;
    f[2].IsEndNode = f[2].IsFile = true;
    f[2].SourcePath = QStringLiteral("b.txt");
    f[2].Size = 77;
    f[2].ModifDate = 46000.25;
    f[2].NeedAction = 2;
    return f;
}

} // namespace

TEST_F(FilesListBlobTest, BlobsOfAnotherZlibLoadAndStoredBlobsInflateToTheSameText)
{
    // The second argument is the access block. It travels in the same text as the elements and
    // comes back from the load separately, in block.
    const QByteArray text = FilesListText(smallList(), QStringLiteral("u::rw-,g::---,o::---"));
    storeRaw(python3Zlib("compress", text));
    QString error, block;
    expectSameLists(load(error, &block), smallList());
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(block, QStringLiteral("u::rw-,g::---,o::---"));
    EXPECT_TRUE(tempFiles().isEmpty()) << tempFiles().join(' ').toStdString();
    // The last letter of this name is the Cyrillic U+0412, which looks like a Latin B. Typed as a
    // Latin letter it would not match the trace.
    EXPECT_TRUE(trace().contains(QStringLiteral("LoadFilesListFromD\u0412 - begin")));
    EXPECT_TRUE(trace().contains(QStringLiteral("LoadFilesListFromD\u0412 - end.  ErrorText=")));

    const QString input = writeInput(text);
    store(input, error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_FALSE(QFile::exists(input)); // stored, so the input goes
    // Read from the column directly, so the next checks see the stored bytes and not what the
    // loader makes of them.
    const QByteArray stored = scalar(QStringLiteral("SELECT FilesList FROM Backups WHERE ") + where()).toByteArray();
    // The first byte of a zlib header: deflate with a window of 32 KB.
    EXPECT_EQ(quint8(stored[0]), 0x78);
    EXPECT_EQ(quint8(stored[1]), 0xDA); // level 9
    // The round trip is closed by the other zlib, so an error shared by our own packing and
    // unpacking cannot hide.
    EXPECT_EQ(python3Zlib("decompress", stored), text);
    QString target = dir_.file(QStringLiteral("out/sub/list.txt"));
    BLOB_to_FILE(cn_.get(), QStringLiteral("Backups"), QStringLiteral("FilesList"), where(), target, true, error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(dir_.read(QStringLiteral("out/sub/list.txt")), text);
    // The list holds the user's file names, so group and others get no right to read the unpacked
    // file.
    EXPECT_EQ(QFile::permissions(target) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
    EXPECT_TRUE(traceLines().contains(QStringLiteral("BLOB_to_FILE - end. ErrorText=")));
    EXPECT_TRUE(trace().contains(QStringLiteral("    FILE_to_BLOB (before qr.Execute) - MemoryUsed: ")));
    EXPECT_TRUE(trace().contains(QStringLiteral("    FILE_to_BLOB - end. ErrorText=\"\"")));
}

TEST_F(FilesListBlobTest, AListOfARealTreeGoesThroughTheCatalogueUnchanged)
{
    const QString top = QStringLiteral("/usr/share/doc");
    PMassSourceFiles built;
    QStringList roots{QStringLiteral("C:\\usr\\share\\doc"), QStringLiteral("share|doc")};
    qint64 count = 0, lastParent = -1;
    TFilesListIndex index;
    QStringList acl;
    QDirIterator it(top, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    // The cap of 4000 entries bounds the running time. The counter also goes into the creation
    // date as n / 7.0, a fraction that mostly has no exact binary form, so the stored text must
    // carry enough digits to give back the same double.
    for (int n = 0; it.hasNext() && n < 4000; ++n) {
        it.next();
        const QFileInfo fi = it.fileInfo();
        const QString path = QStringLiteral("C:") + fi.filePath().replace(QLatin1Char('/'), QLatin1Char('\\'));
        // An entry carries only a bracketed reference to its access list. The lists themselves
        // gather in acl and are written once, as the block of the text.
        const QString permissions = QStringLiteral("[%1]").arg(AddACL(GetACL(fi.filePath()), acl));
        lastParent = -1;
        // Seconds since 1970 divided by 86400 give days, and 25569 moves the start of the count
        // from 1 January 1970 to 30 December 1899. The first second of 1970 thus becomes 25569.0.
        AddSourcePath_toFilesList(path, fi.isFile(), permissions, 2, lastParent, roots, count, built, fi.isDir() ? 16 : 32,
                                  fi.isFile() ? fi.size() : 0, 45000 + n / 7.0, fi.lastModified().toSecsSinceEpoch() / 86400.0 + 25569,
                                  index);
    }
    // A nearly empty documentation folder would let the comparison pass without showing anything.
    ASSERT_GT(built.size(), 100u);
    const QString input = dir_.file(QStringLiteral("real.txt"));
    ASSERT_TRUE(WriteFilesListText(input, built, acl.join(QStringLiteral("\r\n"))));
    QString error, block;
    store(input, error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    const PMassSourceFiles loaded = load(error, &block);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    // The block comes back without the line breaks at its ends, so the joined text is trimmed
    // before it is compared.
    EXPECT_EQ(block, acl.join(QStringLiteral("\r\n")).trimmed());
    expectSameLists(loaded, built);
}

// A list whose stored form is long enough to be inflated on a second
// thread while it is read: whole, and cut short.
TEST_F(FilesListBlobTest, LongListsLoadWholeAndACutStreamKeepsWhatCameBeforeIt)
{
    PMassSourceFiles built;
    QStringList roots{QStringLiteral("C:\\Data"), QStringLiteral("Data")};
    qint64 count = 0, lastParent = -1;
    TFilesListIndex index;
    for (quint64 i = 0; i < 30000; ++i) {
        // names that do not compress away, ten to a folder
        const QString name = QString::number(i * 0x9E3779B97F4A7C15ull, 36);
        lastParent = -1;
        // The integer division puts files 20 to 29 into folder d2, which makes 3000 folders for
        // the 30000 files.
        AddSourcePath_toFilesList(QStringLiteral("C:\\Data\\d%1\\%2.txt").arg(i / 10).arg(name), true,
                                  QStringLiteral("[1]"), 2, lastParent, roots, count, built, 32, qint64(i), 45000.5, 46000.25,
                                  index);
    }
    const QByteArray text = FilesListText(built);
    const QByteArray packed = python3Zlib("compress", text);
    // If the names packed too well, the list would be short and the test would no longer reach the
    // case it is meant for, so it stops here.
    ASSERT_GT(packed.size(), 256 * 1024);
    storeRaw(packed);
    QString error;
    expectSameLists(load(error), built);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();

    // Three quarters of the packed bytes still inflate to a good part of the text; the error comes
    // when the input runs out.
    storeRaw(packed.left(packed.size() * 3 / 4));
    const PMassSourceFiles cut = load(error);
    EXPECT_TRUE(error.contains(QStringLiteral("the compressed stream ends early"))) << error.toStdString();
    // Both bounds matter: more than half shows that the elements read before the break are kept,
    // fewer than all shows that the cut was felt.
    EXPECT_GT(cut.size(), built.size() / 2);
    EXPECT_LT(cut.size(), built.size());
    // A sample of every 997th element is enough to show that the kept part is the beginning of the
    // list, in its old order.
    for (size_t i = 0; i < cut.size(); i += 997)
        EXPECT_EQ(cut[i].SourcePath, built[i].SourcePath) << i;
}

TEST_F(FilesListBlobTest, NullDamagedAndTruncatedColumns)
{
    QString error;
    // load() passes in a list of one element, so an empty result also shows that the old content
    // was dropped.
    EXPECT_TRUE(load(error).empty()); // NULL: no list and no error
    EXPECT_TRUE(error.isEmpty());
    QString target = dir_.file(QStringLiteral("out/list.txt"));
    BLOB_to_FILE(cn_.get(), QStringLiteral("Backups"), QStringLiteral("FilesList"), where(), target, false, error);
    // With a NULL column there is nothing to unpack. The caller learns this from the cleared
    // target name, as error stays empty.
    EXPECT_TRUE(target.isEmpty());
    EXPECT_TRUE(error.isEmpty());

    const QByteArray good = python3Zlib("compress", FilesListText(smallList()));
    // A damaged column and a part of the message it must give; the full message also carries other
    // text. In the last case the stream itself is sound, but its heading announces 4 elements and
    // the text holds 3.
    struct Case {
        QByteArray blob;
        QString error;
    } cases[] = {
        {good.left(good.size() / 2), QStringLiteral("the compressed stream ends early")},
        {QByteArray("not zlib at all"), QStringLiteral("incorrect header check")},
        {QByteArray(good).replace(10, 4, "\xff\xff\xff\xff"), QString()}, // some damage zlib finds, some the reader
        {python3Zlib("compress", FilesListText(smallList()).replace("TotalCountElem=3", "TotalCountElem=4")),
         QStringLiteral("LoadFilesListFromD\u0412: Load, the text holds 3 of TotalCountElem=4 elements")},
    };
    for (const Case &c : cases) {
        storeRaw(c.blob);
        const PMassSourceFiles files = load(error);
        EXPECT_FALSE(error.isEmpty());
        EXPECT_TRUE(error.contains(c.error)) << error.toStdString();
        // Damaged data may lose elements but must not add to the three that were stored.
        EXPECT_LE(files.size(), 3u);
        EXPECT_TRUE(tempFiles().isEmpty()) << tempFiles().join(' ').toStdString();
        // The text handed to the caller also goes to the trace, behind the error mark.
        EXPECT_TRUE(trace().contains(QStringLiteral("    <<< ") + error));
    }
    // a failed unpack leaves no target behind, and none of its temporary files
    storeRaw(good.left(20));
    // Set anew, because the call on the NULL column cleared the variable.
    target = dir_.file(QStringLiteral("out/list.txt"));
    BLOB_to_FILE(cn_.get(), QStringLiteral("Backups"), QStringLiteral("FilesList"), where(), target, false, error);
    EXPECT_TRUE(error.startsWith(QStringLiteral("BLOB_to_FILE. DeCompressor: the compressed stream ends early, File: ") + target))
        << error.toStdString();
    EXPECT_TRUE(QDir(dir_.file(QStringLiteral("out"))).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(FilesListBlobTest, ALockOfAnotherProgramDrivesTheTries)
{
    // Short pauses let several tries fit into the time the lock is held.
    CatalogueRetrySettings().retryPauseMs = 20;
    QProcess locker;
    // The helper opens the same catalogue with the test key and holds a lock for 600 ms.
    locker.start(listHelper(), {QStringLiteral("lock"), dbPath(), kTestKey, QStringLiteral("600")});
    // The helper's first output is the sign to go on. Without this wait the store could finish
    // before the lock is taken.
    ASSERT_TRUE(locker.waitForReadyRead(10000)) << locker.readAllStandardError().toStdString();
    QString error;
    const QString input = writeInput(FilesListText(smallList()));
    QElapsedTimer t;
    t.start();
    store(input, error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    // The bound is lower than 600 ms because part of the lock's time has passed before the timer
    // starts.
    EXPECT_GE(t.elapsed(), 300);
    EXPECT_TRUE(trace().contains(QStringLiteral("FILE_to_BLOB (before qr.Execute) - ")));
    // How many tries fit in is a matter of timing, so either count will do. The line break after 1
    // keeps it from matching 10 or 11.
    EXPECT_TRUE(trace().contains(QStringLiteral(", TryCount=1\n")) || trace().contains(QStringLiteral(", TryCount=2")));
    // The helper has to end before the load, which should meet no lock, and before the same
    // QProcess is started again.
    locker.waitForFinished();
    expectSameLists(load(error), smallList());

    // The 40th failure (3 here): the store keeps its input, the load raises.
    CatalogueRetrySettings().maxTries = 3;
    // This lock must outlast all tries of the store and then those of BLOB_to_FILE, as both are
    // expected to fail under it.
    locker.start(listHelper(), {QStringLiteral("lock"), dbPath(), kTestKey, QStringLiteral("3000")});
    ASSERT_TRUE(locker.waitForReadyRead(10000));
    const QString again = writeInput(FilesListText(smallList()));
    store(again, error);
    EXPECT_TRUE(error.startsWith(QStringLiteral("Error in FILE_to_BLOB (load from file to DB as BLOB): database is locked")))
        << error.toStdString();
    // The input is deleted only after a successful store; here it is still the only copy of the
    // list.
    EXPECT_TRUE(QFile::exists(again));
    // The failing statement is kept in HiddenText, while the error handed to the caller opens with
    // the plain reason.
    EXPECT_TRUE(CriticalError.HiddenText.startsWith(QStringLiteral("FILE_to_BLOB: TryCount=MaxTries=3 exception error: database is locked, SQL=\"UPDATE ")))
        << CriticalError.HiddenText.toStdString();
    QString target = dir_.file(QStringLiteral("out.txt"));
    // Reading gives up by raising QKError, where the store above returned its failure in error.
    EXPECT_THROW(BLOB_to_FILE(cn_.get(), QStringLiteral("Backups"), QStringLiteral("FilesList"), where(), target, false, error),
                 QKError);
    // The later failure has replaced the text that the store left here.
    EXPECT_EQ(CriticalError.HiddenText,
              QStringLiteral("BLOB_to_FILE: TryCount=MaxTries=3 raise error: database is locked, SQL=\"SELECT \"FilesList\" FROM \"Backups\" WHERE ")
                  + where() + QLatin1Char('"'));
    // The failure path must clear the current statement as well, or it would still be reported as
    // running.
    EXPECT_TRUE(cn_->CurrentSQL().isEmpty());
    locker.waitForFinished();
}

namespace {
// Drops the table first, so the same text serves both to start and to make the table anew after
// the test has dropped it. Attempts and ins_date have no default, so the insert must supply them.
const char *const kGarbageTable =
    "DROP TABLE IF EXISTS Garbage; CREATE TABLE Garbage (id INTEGER PRIMARY KEY AUTOINCREMENT, task_id INTEGER, log_id INTEGER, "
    "IsCreatingBackup INTEGER NOT NULL, ObjectType INTEGER NOT NULL, TypePath INTEGER NOT NULL, fullpath TEXT NOT NULL, "
    "AccessParam TEXT, Attempts INTEGER NOT NULL, ins_date REAL NOT NULL, IsTech INTEGER NOT NULL DEFAULT 0);";
}

TEST_F(CatalogueTest, GarbageRowsAreAddedWithNumbersOnlyAndDeleted)
{
    cn_->ExecSQL(QString::fromLatin1(kGarbageTable));
    QString error;
    SetParam(QStringLiteral("DiagnosticMode"), QStringLiteral("1"), error);
    // The ids arrive as text: "5" is stored as a number and the word NULL as a real NULL. The
    // apostrophe in the path must come back unchanged.
    AddToGarbage(cn_.get(), QStringLiteral("5"), QStringLiteral("NULL"), true, 2, QStringLiteral("C:\\it's\\a.zip"), 1,
                 QString(), false);
    // An empty id also becomes NULL, and the blanks around 7 are dropped.
    AddToGarbage(cn_.get(), QString(), QStringLiteral(" 7 "), false, 1, QStringLiteral("/d"), 3,
                 QStringLiteral("host=h#password=secret"), true);
    // An id that is not a number is refused: no third row appears, the first two survive, and the
    // refusal is traced.
    AddToGarbage(cn_.get(), QStringLiteral("1);DELETE FROM Garbage;--"), QStringLiteral("1"), false, 1,
                 QStringLiteral("x"), 1, QString(), false);
    // Folds the table into one string, with rows parted by semicolons. ifnull is needed because
    // joining with NULL gives NULL, and group_concat would then leave the row out. The last number
    // shows that Attempts starts at 1.
    EXPECT_EQ(scalar(QStringLiteral("SELECT group_concat(ifnull(task_id,'N')||','||ifnull(log_id,'N')||','||IsCreatingBackup||','||"
                                    "ObjectType||','||fullpath||','||TypePath||','||AccessParam||','||IsTech||','||Attempts, ';') "
                                    "FROM Garbage")),
              QVariant(QStringLiteral("5,N,1,2,C:\\it's\\a.zip,1,,0,1;N,7,0,1,/d,3,host=h#password=secret,1,1")));
    EXPECT_GT(scalar(QStringLiteral("SELECT min(ins_date) FROM Garbage")).toDouble(), 45000);
    EXPECT_TRUE(traceLines().contains(
        QStringLiteral("    > AddToGarbage: task_id=5 AND log_id=NULL, IsCreatingBackup=1, fullpath=C:\\it's\\a.zip, IsTech=0")));
    EXPECT_TRUE(trace().contains(QStringLiteral("<<< AddToGarbage: task_id=1);DELETE FROM Garbage;--")));

    // a failed insert is traced with its secrets masked
    cn_->ExecSQL(QStringLiteral("DROP TABLE Garbage"));
    AddToGarbage(cn_.get(), QStringLiteral("1"), QStringLiteral("1"), false, 1, QStringLiteral("/d"), 3,
                 QStringLiteral("host=h#password=secret"), false);
    EXPECT_TRUE(trace().contains(QStringLiteral("<<< AddToGarbage: SQL=INSERT INTO Garbage")));
    // The trace has not been cleared since the start, so this also covers the row added earlier
    // with the same password.
    EXPECT_FALSE(trace().contains(QStringLiteral("secret"))) << trace().toStdString();

    cn_->ExecSQL(QString::fromLatin1(kGarbageTable));
    AddToGarbage(cn_.get(), QStringLiteral("1"), QStringLiteral("2"), false, 1, QStringLiteral("y"), 1, QString(), false);
    // The condition is passed on as SQL and matches the one row just added.
    DeleteFromGarbage(cn_.get(), QStringLiteral("task_id=1"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM Garbage")).toInt(), 0);
    EXPECT_TRUE(traceLines().contains(QStringLiteral("    > DeleteFromGarbage: where_usl=\"task_id=1\"")));
    // A condition that SQLite rejects is traced and not raised.
    DeleteFromGarbage(cn_.get(), QStringLiteral("nocolumn=1"));
    EXPECT_TRUE(traceLines().contains(QStringLiteral("<<< DeleteFromGarbage: where_usl=nocolumn=1")));

    clearTrace();
    // Without a connection both calls return quietly: nothing is raised and no line is traced.
    cn_->Disconnect();
    AddToGarbage(cn_.get(), QStringLiteral("1"), QStringLiteral("2"), false, 1, QStringLiteral("y"), 1, QString(), false);
    DeleteFromGarbage(cn_.get(), QStringLiteral("1=1"));
    EXPECT_TRUE(traceLines().isEmpty());
}
