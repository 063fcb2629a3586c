// Access lists as POSIX ACL text, cross-checked with getfacl; the
// permissions list helpers; folder permissions held back until a restore
// has put everything below them in place.
#include "support/FileOpsSupport.h"

#include "foundation/files/AccessLists.h"

#include <QDir>
#include <QFile>
#include <sys/stat.h>

namespace {

// Sets and reads access lists on real files and compares them with what the getfacl tool reports,
// so a mistake shared by GetACL and SetACL would still show. A list is comma-separated text such
// as "u::rw-,g::r--,o::---", with "d:" before a folder's default entries; SetACL returns an empty
// string on success and a message on failure. The list helpers store each text once and refer to
// it by index. In a restore, SetACL_IfNeeded sets a file's list at once and leaves those of its
// parent folders in TPendingFolderACLs until Apply.
class AccessListsTest : public FolderTest {
protected:
    // getfacl's numeric listing without the header: what the system holds.
    static QString getfacl(const QString &path)
    {
        // Numeric ids keep the output the same whether or not the machine has users or groups with
        // the ids used here.
        return RunTool(QStringLiteral("getfacl"), {QStringLiteral("-n"), QStringLiteral("-p"), QStringLiteral("--omit-header"), path});
    }
    static bool setfacl(const QStringList &args)
    {
        // Starts as a failure, so the result is true only if the tool's exit code of 0 was really
        // stored.
        int code = -1;
        RunTool(QStringLiteral("setfacl"), args, &code);
        return code == 0;
    }
};

// An element of a files list, as much of it as the permissions walk reads.
struct Element {
    // Index of the parent folder in the same list; -1 marks the root.
    qint64 Parent_ix = -1;
    // The full source path for the root, a single name for everything below it.
    QString SourcePath;
    // The root's name under the restore destination; empty for the elements below it.
    QString DestPath;
    // Index into the permissions list as text, with or without brackets: "[0]" and "0" mean the
    // same entry.
    QString Permissions;
    bool IsFile = false;
    // Set on a folder once its list has been dealt with, so that the next file below it does not
    // handle the folder again.
    bool IsPassed = false;
};

} // namespace

TEST_F(AccessListsTest, ListsOfFilesAndFoldersGoFromOnePathToAnother)
{
    const QString source = dir_.write(QStringLiteral("source.txt"), "s");
    const QString target = dir_.write(QStringLiteral("target.txt"), "t");
    // Not every file system supports access lists; skipping keeps that from looking like a failure
    // of the code.
    if (!setfacl({QStringLiteral("-m"), QStringLiteral("u:1234:r--,g:2345:rw-,o::---"), source}))
        GTEST_SKIP() << "the file system takes no access lists";
    const QString acl = GetACL(Prog(source));
    // The mask was never asked for: setfacl computes it as the union of the named entries and the
    // owning group, here r--, rw- and r--, which gives rw-.
    EXPECT_EQ(acl, QStringLiteral("u::rw-,u:1234:r--,g::r--,g:2345:rw-,m::rw-,o::---"));
    EXPECT_EQ(SetACL(Prog(target), acl), QString());
    EXPECT_EQ(getfacl(target), getfacl(source));

    const QString folder = mkdir(QStringLiteral("folder"));
    const QString other = mkdir(QStringLiteral("other"));
    ASSERT_TRUE(setfacl({QStringLiteral("-m"), QStringLiteral("u:1234:rwx,d:u:1234:r-x,d:o::---"), folder}));
    // The trailing backslash checks that a folder path may end in a separator.
    const QString folderAcl = GetACL(Prog(folder) + QLatin1Char('\\'));
    EXPECT_TRUE(folderAcl.contains(QStringLiteral(",d:u:1234:r-x"))) << folderAcl.toStdString();
    EXPECT_EQ(SetACL(Prog(other), folderAcl), QString());
    EXPECT_EQ(getfacl(other), getfacl(folder));

    // A stored list without default entries takes the folder's away.
    EXPECT_EQ(SetACL(Prog(other), QStringLiteral("u::rwx,g::r-x,o::r-x")), QString());
    // The default entries copied just before must be gone; getfacl ends its listing with an empty
    // line, hence the double line break.
    EXPECT_EQ(getfacl(other), QStringLiteral("user::rwx\ngroup::r-x\nother::r-x\n\n"));
}

// The host-path reading a scan uses: the same texts whether the mode is
// given or read, for plain modes, own lists and folder default entries.
TEST_F(AccessListsTest, HostPathReadingGivesTheSameTextsAsThePathOne)
{
    const QString plain = dir_.write(QStringLiteral("plain.txt"), "p");
    const QString closed = dir_.write(QStringLiteral("closed.txt"), "c");
    ::chmod(QFile::encodeName(closed).constData(), 0640);
    const QString own = dir_.write(QStringLiteral("own.txt"), "o");
    const QString folder = mkdir(QStringLiteral("plain folder"));
    const QString withDefaults = mkdir(QStringLiteral("defaults"));
    // False where access lists are unsupported. The test then still compares the two ways of
    // reading, but drops the checks that need a named entry.
    const bool lists = setfacl({QStringLiteral("-m"), QStringLiteral("u:1234:r--"), own})
                       && setfacl({QStringLiteral("-m"), QStringLiteral("d:u:1234:r-x"), withDefaults});
    struct Case {
        QString path;
        QString expected;
    } cases[] = {
        {plain, QString()}, // whatever the umask gave
        {closed, QStringLiteral("u::rw-,g::r--,o::---")},
        {own, lists ? QStringLiteral("u::rw-,u:1234:r--,g::r--,m::r--,o::r--") : QString()},
        {folder, QString()},
        {withDefaults, QString()},
    };
    for (const Case &c : cases) {
        const QString byPath = GetACL(Prog(c.path));
        ASSERT_FALSE(byPath.isEmpty()) << c.path.toStdString();
        // An empty expected text means the value depends on the umask, so only the agreement of
        // the readings is checked.
        if (!c.expected.isEmpty())
            EXPECT_EQ(byPath, c.expected);
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(c.path).constData(), &st), 0);
        // A caller that already has the mode from stat can pass it on. A real st_mode also holds
        // the file type and so is never 0, which leaves 0 free to mean that the mode must be read.
        EXPECT_EQ(GetHostACL(QFile::encodeName(c.path), st.st_mode), byPath) << c.path.toStdString();
        EXPECT_EQ(GetHostACL(QFile::encodeName(c.path), 0), byPath) << c.path.toStdString();
    }
    if (lists)
        EXPECT_TRUE(GetHostACL(QFile::encodeName(withDefaults), 0).contains(QStringLiteral(",d:u:1234:r-x")));
    // The mode given is that of a regular rw-r--r-- file. The result must still be empty, not a
    // list made up from the mode alone.
    EXPECT_EQ(GetHostACL(QFile::encodeName(dir_.file(QStringLiteral("missing"))), 0100644), QString());
}

TEST_F(AccessListsTest, ABrokenListChangesNothingAndSaysWhy)
{
    const QString file = dir_.write(QStringLiteral("f.txt"), "f");
    const QString folder = mkdir(QStringLiteral("folder"));
    ::chmod(QFile::encodeName(file).constData(), 0640);
    const QString before = getfacl(file);
    // Three kinds of broken list: an entry that cannot be parsed, a list lacking the group, other
    // and mask entries that a named user requires, and default entries on a file, which only
    // folders can have.
    for (const QString &bad : {QStringLiteral("u::rw-,bogus"), QStringLiteral("u::rw-,u:5:r--"), QStringLiteral("u::rw-,g::r--,o::---,d:u::rwx")}) {
        EXPECT_FALSE(SetACL(Prog(file), bad).isEmpty()) << bad.toStdString();
        EXPECT_EQ(getfacl(file), before);
    }
    // The access part is valid here and only the default part is broken; that must be reported
    // too.
    EXPECT_FALSE(SetACL(Prog(folder), QStringLiteral("u::rwx,g::r-x,o::r-x,d:u::rwx,d:zzz")).isEmpty());
    EXPECT_FALSE(SetACL(Prog(dir_.file(QStringLiteral("missing"))), QStringLiteral("u::rw-,g::r--,o::---")).isEmpty());
    EXPECT_EQ(SetACL(Prog(file), QString()), QString()) << "nothing stored, nothing set";
    EXPECT_EQ(GetACL(Prog(dir_.file(QStringLiteral("missing")))), QString());
}

TEST_F(AccessListsTest, PermissionsListLookUpAndAppend)
{
    const QStringList list{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
    const QString lines = QStringLiteral("A\r\nB\r\nC\r\n");
    struct Case {
        QString index;
        QString expected;
        // Trace lines written by one call; the loop makes two calls for each case.
        int traceLines;
    } cases[] = {
        {QStringLiteral("[2]"), QStringLiteral("C"), 0}, {QStringLiteral("2"), QStringLiteral("C"), 0},
        {QStringLiteral("0"), QStringLiteral("A"), 0},   {QString(), QString(), 0},
        {QStringLiteral("7"), QString(), 1},             {QStringLiteral("-1"), QString(), 1},
        {QStringLiteral("x"), QString(), 1},
    };
    int expectedTrace = 0;
    for (const Case &c : cases) {
        // A leftover value shows whether a failed lookup clears the output instead of leaving the
        // previous list in it.
        QString acl = QStringLiteral("old");
        GetACLfromStringList(&list, c.index, acl);
        EXPECT_EQ(acl, c.expected) << c.index.toStdString();
        GetACLfromStringList(lines, c.index, acl);
        EXPECT_EQ(acl, c.expected) << "lines " << c.index.toStdString();
        // The trace is never emptied between cases, so the count accumulates: 2 after "7", 4 after
        // "-1" and 6 after "x". An empty index means no list and is not traced.
        expectedTrace += 2 * c.traceLines;
        EXPECT_EQ(traceLines().size(), expectedTrace) << c.index.toStdString();
    }
    EXPECT_TRUE(traceLines().last().endsWith(QStringLiteral("ERROR GetACLfromStringList, not IsIntNumeric, Perm_ix=x")));
    QString acl = QStringLiteral("old");
    // A null list is allowed and clears the output.
    GetACLfromStringList(nullptr, QStringLiteral("1"), acl);
    EXPECT_EQ(acl, QString());
    GetACLfromStringList(&list, QStringLiteral("7"), acl);
    EXPECT_TRUE(traceLines().last().endsWith(
        QStringLiteral("ERROR GetACLfromStringList, out of range, FoundFilesNTFS.Count=3, ix=7")));

    QStringList grown = list;
    // A text already in the list is not added again; its index is returned. "D" is new and gets
    // index 3, the former size.
    EXPECT_EQ(AddACL(QStringLiteral("B"), grown), 1);
    EXPECT_EQ(AddACL(QStringLiteral("D"), grown), 3);
    EXPECT_EQ(grown.size(), 4);
    QString text = QStringLiteral("  A\r\nB\r\n");
    EXPECT_EQ(AddACL(QStringLiteral("B"), text), 1);
    EXPECT_EQ(AddACL(QStringLiteral("C"), text), 2);
    // Outer blanks and the final line break are gone, so the new entry follows B directly with no
    // empty line that would shift the indexes.
    EXPECT_EQ(text, QStringLiteral("A\r\nB\r\nC"));
    QString none;
    // Adding to an empty text must not begin with a line break, or the first entry would land at
    // index 1.
    EXPECT_EQ(AddACL(QStringLiteral("X"), none), 0);
    EXPECT_EQ(none, QStringLiteral("X"));
}

TEST_F(AccessListsTest, RestoredFoldersGetTheirListsOnceAfterTheirContents)
{
    // A restore of root\sub\one.txt and root\sub\two.txt to dest: sub's list
    // allows no writing, the files' lists are their own.
    const QStringList permissions{QStringLiteral("u::r-x,g::r-x,o::---"), QStringLiteral("u::rw-,g::---,o::---"),
                                  QStringLiteral("u::rwx,g::---,o::---")};
    std::vector<Element> files{
        {-1, QStringLiteral("C:\\data"), QStringLiteral("root"), QStringLiteral("2"), false, false},
        {0, QStringLiteral("sub"), QString(), QStringLiteral("[0]"), false, false},
        {1, QStringLiteral("one.txt"), QString(), QStringLiteral("1"), true, false},
        {1, QStringLiteral("two.txt"), QString(), QStringLiteral("1"), true, false},
    };
    const QString dest = mkdir(QStringLiteral("dest"));
    TPendingFolderACLs pending;
    // Only the two files are passed in; their folders, 1 and 0, are reached through Parent_ix.
    for (qint64 ix : {2, 3}) {
        const QString path = dest + QStringLiteral("/root/sub/") + files[size_t(ix)].SourcePath;
        // write takes a path relative to the test folder, so that folder's path and the slash
        // after it are cut off.
        dir_.write(path.mid(dir_.path().size() + 1), "restored");
        SetACL_IfNeeded(Prog(path), files, &permissions, ix, Prog(dest), pending);
        EXPECT_EQ(getfacl(path), QStringLiteral("user::rw-\ngroup::---\nother::---\n\n"));
        struct stat st;
        ::stat(QFile::encodeName(dest + QStringLiteral("/root/sub")).constData(), &st);
        // Setting r-x on sub after one.txt would stop an ordinary user from creating two.txt in
        // it.
        EXPECT_EQ(st.st_mode & 0777, 0755u) << "the folder waits until the restore ends";
    }
    EXPECT_TRUE(files[0].IsPassed);
    EXPECT_TRUE(files[1].IsPassed);
    // Apply returns how many folders failed and empties the queue.
    EXPECT_EQ(pending.Apply(), 0);
    EXPECT_TRUE(pending.IsEmpty());
    // sub uses permissions entry 0 and root entry 2, each set only now that both files are in
    // place.
    EXPECT_EQ(getfacl(dest + QStringLiteral("/root/sub")), QStringLiteral("user::r-x\ngroup::r-x\nother::---\n\n"));
    EXPECT_EQ(getfacl(dest + QStringLiteral("/root")), QStringLiteral("user::rwx\ngroup::---\nother::---\n\n"));

    // A folder that cannot take its list is traced and counted.
    pending.Add(Prog(dir_.file(QStringLiteral("gone"))), permissions[0]);
    // The same folder is added twice, yet Apply reports one failure: a path is held once.
    pending.Add(Prog(dir_.file(QStringLiteral("gone"))), permissions[1]);
    EXPECT_EQ(pending.Apply(), 1);
    EXPECT_EQ(pending.Failed, 1);
    // Code 2 is ENOENT, the error for a path that does not exist.
    EXPECT_TRUE(traceLines().last().contains(QStringLiteral("<<< SetACL: (code: 2)")));
}
