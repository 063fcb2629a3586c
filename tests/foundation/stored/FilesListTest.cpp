// Files lists: the text the service writes, the builder of scanned paths
// and the searches that walk two lists side by side.
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/files/AccessLists.h"
#include "foundation/files/LockedFiles.h"
#include "foundation/files/PathChain.h"
#include "foundation/files/TextFiles.h"
#include "foundation/stored/EncryptedFiles.h"
#include "foundation/stored/FilesListBuilder.h"
#include "foundation/stored/FilesListSearch.h"
#include "foundation/stored/FilesListText.h"
#include "foundation/text/QKError.h"
#include "platform/DriveTable.h"
#include "support/FilesListWriter.h"
#include "support/QtPrinters.h"
#include "support/TempDir.h"
#include "support/TestInstallation.h"

#include <QProcess>
#include <charconv>
#include <cstring>
#include <gtest/gtest.h>
#include <random>

namespace {

// Expects text with bare LF ends; text that has CR LF already would get a second CR.
QByteArray listCrlf(const char *text) { return QByteArray(text).replace("\n", "\r\n"); }

// What one load gives back: the elements, the permission block in front of them and the error.
// After an error the elements read so far are still here.
struct LoadResult {
    PMassSourceFiles files;
    QString block;
    QString error;
};

// Writes the text to list.txt, replacing that of the last call, and loads it through the same
// function the program uses.
LoadResult loadText(const TestDir &dir, const QByteArray &text)
{
    LoadResult r;
    const QString file = dir.write(QStringLiteral("list.txt"), text);
    LoadFilesListFromDisk(file, r.files, r.block, false, r.error);
    return r;
}

// One of each kind, with the forms the reader has to accept: "-" for
// empty texts, a comma as decimal separator, LF and CR LF line ends.
const char *const kThreeKinds = "#TotalCountElem=5#Other=x#\n"
                                "\n1\n0\n0\nC:\\Data\nCopies|Data\n0\n46000,5\n46001,25\n16\n[0]\n2\n0\n-\n"
                                "\n2\n0\nsub\n16\n-\n"
                                "\n3\n1\n1\nreport.docx\n1234\n46010.75\n46009\n32\n1\n1\n4\ncould not read\n"
                                "\n3\n1\n0\nempty folder\n4096\n46011\n46011\n16\n-\n0\n0\n-\n"
                                "\n9\n";

} // namespace

// A blank line opens each element and its first number is the kind. Kind 1 is a root with source
// and destination path and no parent line; kind 2 is a folder on the way, with parent, name,
// attributes and permissions; kind 3 is an end node with parent, file flag and all the values.
// Kind 9 is unknown and still takes a place, so the parent indices after such an element stay
// right.
TEST(FilesListText, ReadsTheThreeKindsWithTheirRules)
{
    TestDir dir;
    // Both line ends have to give the same elements, so the same checks run on both.
    for (const QByteArray &text : {QByteArray(kThreeKinds), listCrlf(kThreeKinds)}) {
        const LoadResult r = loadText(dir, text);
        ASSERT_TRUE(r.error.isEmpty()) << r.error.toStdString();
        EXPECT_TRUE(r.block.isEmpty());
        ASSERT_EQ(r.files.size(), 5u);

        // The text gives this root the dates 46000,5 and 46001,25 and the action 2, so the zeros
        // below come from the rule and not from missing lines.
        const TSourceFile &root = r.files[0];
        EXPECT_EQ(root.Parent_ix, -1);
        EXPECT_FALSE(root.IsEndNode);
        EXPECT_EQ(root.SourcePath, QStringLiteral("C:\\Data"));
        EXPECT_EQ(root.DestPath, QStringLiteral("Copies|Data"));
        EXPECT_EQ(root.ModifDate, 0); // not an end node: its dates and NeedAction do not count
        EXPECT_EQ(root.CreationDate, 0);
        EXPECT_EQ(root.NeedAction, 0);
        EXPECT_EQ(root.Attr, 16);
        EXPECT_EQ(root.Permissions, QStringLiteral("[0]"));
        EXPECT_TRUE(root.FailedReason.isEmpty());

        const TSourceFile &sub = r.files[1];
        EXPECT_EQ(sub.Parent_ix, 0);
        EXPECT_EQ(sub.SourcePath, QStringLiteral("sub"));
        EXPECT_FALSE(sub.IsEndNode || sub.IsFile);
        EXPECT_TRUE(sub.Permissions.isEmpty());

        const TSourceFile &file = r.files[2];
        EXPECT_TRUE(file.IsEndNode && file.IsFile);
        EXPECT_EQ(file.Parent_ix, 1);
        EXPECT_EQ(file.Size, 1234);
        EXPECT_DOUBLE_EQ(file.ModifDate, 46010.75);
        EXPECT_DOUBLE_EQ(file.CreationDate, 46009);
        EXPECT_EQ(file.Permissions, QStringLiteral("1"));
        EXPECT_EQ(file.NeedAction, 1);
        EXPECT_EQ(file.ResultAction, 4);
        EXPECT_EQ(file.FailedReason, QStringLiteral("could not read"));
        // These two are not part of the text; -1 is what a new element starts with.
        EXPECT_EQ(file.ImageIndex, -1);
        EXPECT_EQ(file.ix_link_SD, -1);

        // The text says 4096 for this folder.
        EXPECT_EQ(r.files[3].Size, 0); // a folder keeps no size
        EXPECT_TRUE(r.files[3].IsEndNode);

        const TSourceFile &unknown = r.files[4]; // an unknown kind: defaults, no value lines
        EXPECT_FALSE(unknown.IsEndNode);
        EXPECT_TRUE(unknown.SourcePath.isEmpty());

        QString path;
        // Walks from the file over parent 1 to root 0 and joins the names. The fourth argument's
        // neighbour, 1 or 2, picks the root's source or destination path; in the latter "|"
        // becomes the separator asked for.
        GetPathByChain(r.files, 2, 1, path, QStringLiteral("\\"));
        EXPECT_EQ(path, QStringLiteral("C:\\Data\\sub\\report.docx"));
        GetPathByChain(r.files, 2, 2, path, QStringLiteral("\\"));
        EXPECT_EQ(path, QStringLiteral("Copies\\Data\\sub\\report.docx"));
    }
}

// The block stands before the header, between lines holding BEGIN ACL and END ACL, with or without
// dashes. Its lines are joined by CR LF and trimmed as a whole: the blank before "u:1000" survives
// and the one after "rwx" goes. A byte order mark before the header is skipped.
TEST(FilesListText, PermissionBlockAndEmptyLists)
{
    TestDir dir;
    struct Case {
        QByteArray text;
        QString block;
        size_t count;
        QString error; // a part of the error, empty for none
    } cases[] = {
        {listCrlf("#TotalCountElem=0#\n"), {}, 0, {}},
        {listCrlf("-- BEGIN ACL --\nu::rw-,g::r--,o::---\n u:1000:rwx \n-- END ACL --\n#TotalCountElem=1#\n\n2\n-1\nx\n0\n0\n"),
         QStringLiteral("u::rw-,g::r--,o::---\r\n u:1000:rwx"), 1, {}},
        {QByteArray("\xEF\xBB\xBF#TotalCountElem=0#\r\n"), {}, 0, {}},
        // a block without its end keeps its lines; the header is missing then
        {listCrlf("BEGIN ACL\nu::rw-\n#TotalCountElem=0#\n"), QStringLiteral("u::rw-\r\n#TotalCountElem=0#"), 0,
         QStringLiteral("Load, the text has no header line")},
        {QByteArray(), {}, 0, QStringLiteral("Load, the text has no header line")},
        {listCrlf("#Other=1#\n"), {}, 0, QStringLiteral("Load, the header has no TotalCountElem")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const LoadResult r = loadText(dir, c.text);
        EXPECT_EQ(r.block, c.block);
        EXPECT_EQ(r.files.size(), c.count);
        EXPECT_EQ(r.error, c.error);
    }
}

// Each case damages one thing. The reader stops there and keeps the complete elements before it,
// so a caller has to look at the error and not just at the size of the list.
TEST(FilesListText, DamagedTextsAreLoadErrorsAndKeepOnlyWhatWasRead)
{
    TestDir dir;
    // A file under element 0. The cases below swap its parent line: a parent has to be -1 or an
    // earlier element, so 5, 2's own place and -2 are refused, which also rules out loops.
    const QByteArray element = "\n3\n0\n1\nf.txt\n1\n1\n1\n0\n-\n0\n0\n-\n";
    // This root takes 30 bytes and the header with eleven nines 29, which makes the 59 bytes in
    // the message. The count is compared with the text's size before room is made for it. Its
    // dates are dropped, as it is no end node, but they still have to be valid numbers: "1.2.3" is
    // an error.
    const QByteArray root = "\n1\n0\n0\nC:\\x\nx\n0\n0\n0\n0\n-\n0\n0\n-\n";
    struct Case {
        QByteArray text;
        size_t kept;
        QString error;
    } cases[] = {
        {"#TotalCountElem=3#\n" + root + element, 2, QStringLiteral("Load, the text holds 2 of TotalCountElem=3 elements")},
        {"#TotalCountElem=99999999999#\n" + root, 0,
         QStringLiteral("Load, TotalCountElem=99999999999 is more than the text of 59 bytes can hold")},
        {"#TotalCountElem=-1#\n", 0, QStringLiteral("Load, '-1' is not a valid integer value")},
        {"#TotalCountElem=2#\n" + root + QByteArray(element).replace("\n0\n1\nf.txt", "\n5\n1\nf.txt"), 1,
         QStringLiteral("Load, element 1 has the parent index 5 (the text holds 2 elements)")},
        {"#TotalCountElem=2#\n" + root + QByteArray(element).replace("\n0\n1\nf.txt", "\n1\n1\nf.txt"), 1,
         QStringLiteral("Load, element 1 has the parent index 1 (the text holds 2 elements)")},
        {"#TotalCountElem=2#\n" + root + QByteArray(element).replace("\n0\n1\nf.txt", "\n-2\n1\nf.txt"), 1,
         QStringLiteral("Load, element 1 has the parent index -2 (the text holds 2 elements)")},
        {"#TotalCountElem=1#\n" + QByteArray(root).replace("\nx\n0\n", "\nx\nbig\n"), 0,
         QStringLiteral("Load, 'big' is not a valid integer value")},
        {"#TotalCountElem=1#\n" + QByteArray(root).replace("\n0\n0\n0\n-", "\n1.2.3\n0\n0\n-"), 0,
         QStringLiteral("Load, '1.2.3' is not a valid floating point value")},
        {"#TotalCountElem=2#\n" + root + element.left(12), 1, QStringLiteral("Load, the text ends inside element 1")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const LoadResult r = loadText(dir, c.text);
        EXPECT_EQ(r.error, c.error);
        EXPECT_EQ(r.files.size(), c.kept);
    }
}

// Sends a list through the test writer and the reader. The values sit at the edges: a size beyond
// 32 bits, a negative attribute, a very small date, and a name with the header's own "#" and "=".
TEST(FilesListText, WrittenListsReadBackWholeAndLongLinesToo)
{
    TestDir dir;
    PMassSourceFiles files(3);
    files[0].SourcePath = QStringLiteral("\\\\srv\\share\\Документы");
    files[0].DestPath = QStringLiteral("srv|share|Документы");
    // As an end node this root keeps its dates and action, so they can be compared after reading.
    files[0].IsEndNode = true;
    files[0].ModifDate = 45000.123456789;
    files[0].NeedAction = -1;
    files[1].Parent_ix = 0;
    // 3 << 20 is 3145728 characters, so this line has to be put together from several reads.
    files[1].SourcePath = QString(3 << 20, QLatin1Char('n')); // longer than a read piece
    files[2].Parent_ix = 1;
    files[2].IsEndNode = true;
    files[2].IsFile = true;
    files[2].SourcePath = QStringLiteral("файл;#=.txt");
    files[2].Size = Q_INT64_C(5000000000);
    files[2].Attr = -2147483647;
    files[2].CreationDate = 0.000001;
    // The comma as decimal separator has to read back to the same values as a point would.
    const LoadResult r = loadText(dir, FilesListText(files, QStringLiteral("a\r\nb"), ','));
    ASSERT_TRUE(r.error.isEmpty()) << r.error.toStdString();
    EXPECT_EQ(r.block, QStringLiteral("a\r\nb"));
    ASSERT_EQ(r.files.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(r.files[i].SourcePath, files[i].SourcePath);
        EXPECT_EQ(r.files[i].DestPath, files[i].DestPath);
        EXPECT_EQ(r.files[i].Parent_ix, files[i].Parent_ix);
        // Compared exactly, not nearly: the text must carry enough digits to give the same double
        // again.
        EXPECT_EQ(r.files[i].ModifDate, files[i].ModifDate);
        EXPECT_EQ(r.files[i].CreationDate, files[i].CreationDate);
        EXPECT_EQ(r.files[i].Size, files[i].Size);
        EXPECT_EQ(r.files[i].Attr, files[i].Attr);
        EXPECT_EQ(r.files[i].NeedAction, files[i].NeedAction);
    }
}

TEST(FilesListText, AFileLockedByAnotherProgramNamesIt)
{
    TestDir dir;
    const QString file = dir.write(QStringLiteral("held.txt"), "#TotalCountElem=0#\r\n");
    // These are references to settings of the whole process. Shorter retries keep the test brief,
    // and they have to end before the holder's five seconds are over.
    TextFileRetrySettings() = {3, 1, 10, 1};
    LockedFileRetrySettings() = {2, 50};
    QProcess holder;
    // flock runs the command after it has the lock, so the word "held" proves that the file is
    // locked.
    holder.start(QStringLiteral("flock"), {QStringLiteral("-x"), file, QStringLiteral("-c"), QStringLiteral("echo held; sleep 5")});
    // Loading before this output arrives could find the file still free.
    ASSERT_TRUE(holder.waitForReadyRead(5000));
    PMassSourceFiles files;
    QString block, error;
    LoadFilesListFromDisk(file, files, block, false, error);
    holder.kill();
    holder.waitForFinished();
    // Both settings go back to their defaults before the checks, so later tests do not inherit the
    // short retries.
    TextFileRetrySettings() = {};
    LockedFileRetrySettings() = {};
    EXPECT_TRUE(error.startsWith(QStringLiteral("TryOpenFile act=Reset (i=3). I/O Error: "))) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral(" The file \"") + file + QStringLiteral("\" was locked by process ID:")))
        << error.toStdString();
}

namespace {

// Holds what AddSourcePath_toFilesList carries from call to call: the list, its count, the unused
// roots, the last parent and the index. Tests change single fields between calls to steer where
// the next path is attached.
struct Built {
    PMassSourceFiles files;
    // Pairs of source root and destination path, one after the other.
    QStringList roots;
    qint64 count = 0;
    // The folder tried first for the next path; -1 gives no hint, so the folder has to be looked
    // up.
    qint64 lastParent = -1;
    TFilesListIndex index;

    // The attributes 32, size 10 and the two dates are fixed, so that tests can find each value
    // again in the right field.
    void add(const QString &path, bool isFile, int mode = 0)
    {
        AddSourcePath_toFilesList(path, isFile, QStringLiteral("[1]"), mode, lastParent, roots, count, files, 32, 10,
                                  45000, 45001, index);
    }
    // index: parent, name, end node
    QStringList shape() const
    {
        // One text per element, such as "1 b.txt *" for an end node under element 1; the position
        // in the list is the element's index.
        QStringList s;
        for (const TSourceFile &e : files)
            s << QStringLiteral("%1 %2%3").arg(e.Parent_ix).arg(e.SourcePath, e.IsEndNode ? QStringLiteral(" *") : QString());
        return s;
    }
};

} // namespace

// Follows one list through every way a path can be attached. The expected indices build on each
// other, so a path added early shifts all that follow.
TEST(FilesListBuilder, AddsChainsOnceAndFollowsExistingFolders)
{
    Built b;
    b.roots = QStringList{QStringLiteral("C:\\Data"), QStringLiteral("Data"), QStringLiteral("C:\\Single.txt"),
                          QStringLiteral("Single")};
    // Three elements come from one path: the root at 0, the missing folder "a" at 1 and the file
    // at 2.
    b.add(QStringLiteral("C:\\Data\\a\\b.txt"), true, apmNew);
    EXPECT_EQ(b.shape(), QStringList({"-1 C:\\Data", "0 a", "1 b.txt *"}));
    EXPECT_EQ(b.files[0].DestPath, QStringLiteral("Data"));
    EXPECT_TRUE(b.roots[0].isEmpty()); // the pair is used up
    // The file's folder, not the file, is remembered for the next path.
    EXPECT_EQ(b.lastParent, 1);
    const TSourceFile &obj = b.files[2];
    EXPECT_TRUE(obj.IsFile);
    EXPECT_EQ(obj.NeedAction, 1);
    EXPECT_EQ(obj.Size, 10);
    EXPECT_EQ(obj.Attr, 32);
    EXPECT_EQ(obj.CreationDate, 45000);
    EXPECT_EQ(obj.ModifDate, 45001);
    EXPECT_EQ(obj.Permissions, QStringLiteral("[1]"));

    // Without the hint the folder has to be found by its path, and "a" must not be added a second
    // time.
    b.lastParent = -1;
    b.add(QStringLiteral("C:\\Data\\a\\c.txt"), true, apmDeleted);
    EXPECT_EQ(b.shape().mid(3), QStringList({"1 c.txt *"}));
    // The mode sets the action: 1 for new, 3 for deleted, and 0 for the default used further down.
    EXPECT_EQ(b.files[3].NeedAction, 3);

    // straight under the last parent
    b.add(QStringLiteral("C:\\Data\\a\\d.txt"), true);
    EXPECT_EQ(b.shape().mid(4), QStringList({"1 d.txt *"}));
    EXPECT_EQ(b.files[4].NeedAction, 0);

    // a folder object is no folder to follow: a second element of its name
    // carries the path; under the last parent it loses its end-node mark
    b.lastParent = -1;
    b.add(QStringLiteral("C:\\Data\\e"), false);
    b.lastParent = -1;
    // The object "e" at 5 stays as it is. The path gets a folder "e" at 6, "f" at 7 and the file
    // at 8.
    b.add(QStringLiteral("C:\\Data\\e\\f\\g.txt"), true);
    EXPECT_EQ(b.shape().mid(5), QStringList({"0 e *", "0 e", "6 f", "7 g.txt *"}));
    // Pointing the hint at the object itself takes the other way: the file is hung under 5, which
    // thereby becomes a folder on the path.
    b.lastParent = 5;
    b.add(QStringLiteral("C:\\Data\\e\\h.txt"), true);
    EXPECT_EQ(b.shape().last(), QStringLiteral("5 h.txt *"));
    EXPECT_FALSE(b.files[5].IsEndNode);
    EXPECT_EQ(b.lastParent, 5);

    // a path that is a root itself: one root element, an object
    b.lastParent = -1;
    b.add(QStringLiteral("C:\\Single.txt"), true);
    EXPECT_EQ(b.shape().last(), QStringLiteral("-1 C:\\Single.txt *"));
    EXPECT_EQ(b.files.back().DestPath, QStringLiteral("Single"));
    // The separate count has to stay equal to the list's size after every kind of addition.
    EXPECT_EQ(b.count, qint64(b.files.size()));

    QString path;
    // From the file at 8 over 7 and 6 to the root, whose destination path "Data" starts the
    // result.
    GetPathByChain(b.files, 8, 2, path, QStringLiteral("\\"));
    EXPECT_EQ(path, QStringLiteral("Data\\e\\f\\g.txt"));
}

TEST(FilesListBuilder, PathsWithoutARoot)
{
    Built remote;
    remote.add(QStringLiteral("/site/www/index.html"), true, apmNew); // mode 2 makes a root of the folder
    // The new root's pair is used up at once, like a given one: its source text is empty and the
    // destination text remains.
    EXPECT_EQ(remote.roots, QStringList({QString(), QStringLiteral("index.html")}));
    EXPECT_EQ(remote.shape(), QStringList({"-1 /site/www", "0 index.html *"}));
    remote.lastParent = -1;
    remote.add(QStringLiteral("/site/www/css/a.css"), true, apmNew); // under the root found in the list
    // No pair is left for the folder, so its element 0 has to be found; "css" goes under it at 2
    // and the file under 2.
    EXPECT_EQ(remote.shape().mid(2), QStringList({"0 css", "2 a.css *"}));

    Built local;
    // The plain mode does not invent a root. The assertion comes before anything is added, so the
    // list stays empty.
    EXPECT_THROW(local.add(QStringLiteral("C:\\Data\\x.txt"), true, apmPlain), EAssertionFailed);
    EXPECT_TRUE(local.files.empty());
}

// The index is a help for finding folders, and the list is what counts. It has to notice elements
// it did not add and names changed since.
TEST(FilesListBuilder, TheIndexCatchesUpWithElementsAddedByOthers)
{
    LoadResult loaded;
    TestDir dir;
    loaded = loadText(dir, kThreeKinds);
    ASSERT_TRUE(loaded.error.isEmpty());
    Built b;
    // The five loaded elements bypass the index, which is still empty when the next path is added.
    b.files = loaded.files;
    b.count = qint64(b.files.size());
    b.add(QStringLiteral("C:\\Data\\sub\\new.txt"), true);
    // "sub" at 1 comes from the loaded list; the file goes under it as the sixth element.
    EXPECT_EQ(b.shape().last(), QStringLiteral("1 new.txt *"));
    EXPECT_EQ(b.files.size(), 6u);

    // a folder renamed behind the index: paths follow the list as it is now
    b.files[1].SourcePath = QStringLiteral("renamed");
    b.lastParent = -1;
    b.add(QStringLiteral("C:\\Data\\renamed\\x.txt"), true);
    b.lastParent = -1;
    b.add(QStringLiteral("C:\\Data\\sub\\y.txt"), true);
    // The new name leads to element 1. The old one no longer exists, so a fresh "sub" is added at
    // 7 with its file below.
    EXPECT_EQ(b.shape().mid(6), QStringList({QStringLiteral("1 x.txt *"), QStringLiteral("0 sub"), QStringLiteral("7 y.txt *")}));
}

// Two lists in nearly the same order are walked together, so the search starts near the last hit
// and turns back if nothing follows. The hint affects the speed, not the result.
TEST(FilesListSearch, ForwardFromTheHintThenBackward)
{
    Built b;
    b.roots = QStringList{QStringLiteral("E:\\Data"), QStringLiteral("Copies|Data")};
    for (const char *p : {"E:\\Data\\a.txt", "E:\\Data\\b\\a.txt", "E:\\Data\\b\\c", "E:\\Data\\d.txt"}) {
        // Resetting the hint makes each path look up its own folder, as they do not come grouped
        // by folder.
        b.lastParent = -1;
        b.add(QString::fromUtf8(p), QByteArray(p).endsWith(".txt"));
    }
    // 0 root, 1 a.txt, 2 b, 3 a.txt, 4 c (folder), 5 d.txt
    const PMassSourceFiles &f = b.files;
    const qint64 n = qint64(f.size());
    const QString bs = QStringLiteral("\\");
    // With the hint 4 the file at 3 is found on the way back. A closing separator is ignored, the
    // kind has to match ("c" is no file), and "b" is not found because it is a folder on the path
    // and not an object.
    struct Case {
        const char *path;
        bool isFile;
        qint64 start;
        qint64 found;
    } cases[] = {
        {"E:\\Data\\b\\a.txt", true, -1, 3}, {"E:\\Data\\b\\a.txt", true, 4, 3}, {"E:\\Data\\a.txt", true, 2, 1},
        {"E:\\Data\\b\\c\\", false, 0, 4},  {"E:\\Data\\b\\c", true, 0, -1},    {"E:\\Data\\b", false, -1, -1},
        {"E:\\Data\\x.txt", true, 3, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(FindObject_In_FilesMass(f, QString::fromUtf8(c.path), c.isFile, c.start, bs, n), c.found);
    }
    // The count 5 covers indices 0 to 4, so the file at 5 is out of reach although the list holds
    // it.
    EXPECT_EQ(FindObject_In_FilesMass(f, QStringLiteral("E:\\Data\\d.txt"), true, -1, bs, 5), -1); // beyond count

    // The path is compared with the base folder plus the root's destination path, where "|" stands
    // for either separator. A closing separator on the base makes no difference, and a path
    // outside the base is not found.
    EXPECT_EQ(FindSyncObject_In_FilesMass(QStringLiteral("F:\\Copy\\Copies\\Data\\b\\a.txt"), true, f, 5, QStringLiteral("F:\\Copy")), 3);
    EXPECT_EQ(FindSyncObject_In_FilesMass(QStringLiteral("F:\\Copy\\Copies\\Data\\d.txt"), true, f, 4, QStringLiteral("F:\\Copy\\")), 5);
    EXPECT_EQ(FindSyncObject_In_FilesMass(QStringLiteral("/dav/Copies/Data/b/c/"), false, f, -1, QStringLiteral("/dav")), 4);
    EXPECT_EQ(FindSyncObject_In_FilesMass(QStringLiteral("/dav/Copies/Data/b/c"), false, f, -1, QStringLiteral("/other")), -1);

    PMassSourceFiles broken(1);
    // Parent 7 lies outside a list of one element; the search has to stop there instead of reading
    // on.
    broken[0].Parent_ix = 7; // a chain that leaves the list is traced and not found
    broken[0].IsEndNode = true;
    EXPECT_EQ(FindObject_In_FilesMass(broken, QString(), false, -1, bs, 1), -1);
}

TEST(FilesList, TheSharedTemplatesTakeTheList)
{
    PMassSourceFiles files(2);
    files[0].SourcePath = QStringLiteral("C:\\d");
    // The copy brings over the root's values; the lines below turn it into a file under element 0.
    files[1] = files[0];
    files[1].Parent_ix = 0;
    files[1].SourcePath = QStringLiteral("x.xtbl");
    files[1].IsEndNode = files[1].IsFile = true;
    QStringList found;
    GetEncryptedFiles(files, QStringLiteral("\\"), found);
    EXPECT_EQ(found, QStringList{QStringLiteral("C:\\d\\x.xtbl")});
    QString path, error;
    EXPECT_TRUE(GetTargetPathByChain(files, 1, 1, path, QStringLiteral("\\"), error));
    TPendingFolderACLs pending;
    SetACL_IfNeeded(path, files, nullptr, 1, QString(), pending);
    // Handling the file at 1 marks its folder at 0 as passed.
    EXPECT_TRUE(files[0].IsPassed);
    FinalizeFilesList(files);
    EXPECT_TRUE(files.empty());
    // Clearing alone would keep the vector's memory; a capacity of 0 shows that it was given back.
    EXPECT_EQ(files.capacity(), 0u);
}

namespace {

// A text's bytes in reads of odd sizes, from 1 byte on.
class OddReadsSource : public TFilesListTextSource {
public:
    explicit OddReadsSource(const QByteArray &text) : text_(text) {}
    // Gives at most what the caller has room for and what is left; 0 means the end of the text.
    qsizetype Read(char *buf, qsizetype room) override
    {
        // The sizes run 1, 38, 75, 15 and so on, between 1 and 97, so line ends fall at changing
        // places within a read and a CR can be parted from its LF.
        const qsizetype n = std::min({room, text_.size() - next_, qsizetype(1 + reads_++ * 37 % 97)});
        std::memcpy(buf, text_.constData() + next_, size_t(n));
        next_ += n;
        return n;
    }
    // The read counter goes on, so a second pass cuts the text at other places.
    void Rewind() override { next_ = 0; }

private:
    QByteArray text_;
    qsizetype next_ = 0, reads_ = 0;
};

} // namespace

TEST(FilesListText, LinesOfEveryLengthAcrossReadsAndRefills)
{
    // more than the reader's buffer, so that lines cross its refills too
    QList<QByteArray> lines;
    QByteArray text;
    for (int i = 0; text.size() < 700000; ++i) {
        // Lengths go from 0 to 52, so empty lines occur as well.
        const QByteArray line(i % 53, char('a' + i % 26));
        lines << line;
        // Every third line ends in CR LF and the others in LF, mixed within one text.
        text += line + (i % 3 ? "\n" : "\r\n");
    }
    lines << QByteArray("last line without its end");
    text += lines.last();
    OddReadsSource source(text);
    TFilesListTextReader reader(source);
    QByteArrayView line;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        ASSERT_TRUE(reader.ReadLine(line)) << i;
        // The line is a view that does not own its bytes, so it is compared before the next read.
        ASSERT_EQ(line, lines[i]) << i;
    }
    EXPECT_FALSE(reader.ReadLine(line));
    EXPECT_TRUE(reader.Eof());
    // Line ends count as consumed too, so the sum is the whole text.
    EXPECT_EQ(reader.Consumed(), text.size());
}

TEST(FilesListText, NumbersReadAsTheFullRulesReadThem)
{
    // sizes and dates in the forms the service writes and in the rarer
    // ones; every date the same double as the library reads from its text
    QList<QByteArray> sizes = {"0", "-5", "+7", " 12 ", "123456789012345678", "9223372036854775807",
                               "-9223372036854775808", "007"};
    QList<QByteArray> dates = {"45000",           "45000.5",         "45000,123456789", "-1.5",   "+2.25",
                               " 3.5\t",          "0.000001",        "1234567890.12345", "1234567890.123456",
                               "1e5",             "0000000000000001.5", "-0",            "99999.9999999999",
                               "45000.52349537037"};
    // A fixed seed gives the same numbers in each run, so a failure can be repeated.
    std::mt19937_64 random(72);
    for (int i = 0; i < 3000; ++i) // days with up to 15 digits in all
        dates << QByteArray::number(qint64(random() % 100000)) + '.'
                     + QByteArray::number(qint64(random() % 10000000000)).rightJustified(int(1 + random() % 10), '0', true);
    QByteArray text = "#TotalCountElem=" + QByteArray::number(dates.size()) + "#\n";
    // Each date is used twice, once as modification date and once from the other end as creation
    // date, while the sizes repeat in a cycle of eight.
    for (qsizetype i = 0; i < dates.size(); ++i)
        text += "\n3\n-1\n1\nf\n" + sizes[i % sizes.size()] + "\n" + dates[i] + "\n" + dates[dates.size() - 1 - i]
                + "\n32\n-\n0\n0\n-\n";
    TestDir dir;
    const LoadResult r = loadText(dir, text);
    ASSERT_TRUE(r.error.isEmpty()) << r.error.toStdString();
    ASSERT_EQ(r.files.size(), size_t(dates.size()));
    // Works out the expected value with std::from_chars, which reads a point whatever the locale
    // is but takes no leading plus. The text is therefore trimmed, its plus removed and its
    // separator replaced first.
    auto libraryValue = [](QByteArray date) {
        date = date.trimmed();
        if (date.startsWith('+'))
            date.remove(0, 1);
        // Starting at 1 leaves a minus sign in place. Any other non-digit becomes a point:
        // "45000,5" turns into "45000.5".
        for (qsizetype i = 1; i < date.size(); ++i)
            if (date[i] < '0' || date[i] > '9')
                date[i] = '.';
        double v = 0;
        std::from_chars(date.constData(), date.constData() + date.size(), v);
        return v;
    };
    for (qsizetype i = 0; i < dates.size(); ++i) {
        SCOPED_TRACE(dates[i].toStdString());
        const QByteArray size = sizes[i % sizes.size()].trimmed();
        EXPECT_EQ(r.files[size_t(i)].Size, (size.startsWith('+') ? size.mid(1) : size).toLongLong());
        const double want = libraryValue(dates[i]);
        // Comparing bytes also tells -0 from 0, which == would treat as equal.
        EXPECT_EQ(std::memcmp(&r.files[size_t(i)].ModifDate, &want, sizeof want), 0) << r.files[size_t(i)].ModifDate;
    }
    EXPECT_EQ(r.files[9].ModifDate, 1.5); // "1e5": any one non-digit separates the decimals
}

namespace {

// Reads one value from lines such as "VmRSS:   1234 kB" and gives its number, or 0 if no line
// starts with the key.
qint64 statusKb(const char *key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qsizetype(std::strlen(key))).trimmed().split(' ').first().toLongLong();
    return 0;
}

} // namespace

TEST(FilesListText, ACountFarAboveTheElementsCostsNoMemoryForThem)
{
    // room for two million elements is kept, but only one comes: the pages
    // of the rest must not be made
    TestDir dir;
    // The name of 4.2 million bytes makes the text large enough for the count to be believed; a
    // short text would be refused before any room is made.
    const QByteArray text = "#TotalCountElem=2000000#\n\n2\n-1\n" + QByteArray(4200000, 'n') + "\n16\n-\n";
    const QString file = dir.write(QStringLiteral("list.txt"), text);
    {
        // The block closes the file, which writes the buffered "5" out before the measuring
        // starts.
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        ASSERT_TRUE(clear.open(QIODevice::WriteOnly));
        clear.write("5"); // the peak starts again from here
    }
    // The memory in use now is the base, so the difference below holds what loading added at its
    // peak.
    const qint64 before = statusKb("VmRSS:");
    LoadResult r;
    LoadFilesListFromDisk(file, r.files, r.block, false, r.error);
    EXPECT_EQ(r.error, QStringLiteral("Load, the text holds 1 of TotalCountElem=2000000 elements"));
    EXPECT_EQ(r.files.size(), 1u);
    // the text and its name take about 30 MB; the two million elements 224 MB
    EXPECT_LT(statusKb("VmHWM:") - before, 60 * 1024);
}
