// Replacing a file through a temporary name: the target changes only when
// every byte reached the disk; unique temporary files and folders.
#include "support/FileOpsSupport.h"
#include "support/LimitedChild.h"

#include "foundation/files/AtomicFileWriter.h"
#include "foundation/files/TempFiles.h"

#include <QDir>
#include <QFileInfo>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class AtomicFileWriterTest : public FolderTest {
protected:
    // Names in the folder other than the ones given.
    QStringList others(const QStringList &expected) const
    {
        QStringList names = QDir(dir_.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        for (const QString &e : expected)
            names.removeAll(e);
        names.removeAll(QStringLiteral("trace.log"));
        return names;
    }
};

// Both ways of making the new file: unnamed, and (where the file system
// refuses that) under a temporary name.
class AtomicFileWriterBothWays : public AtomicFileWriterTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override { AtomicFileWriter::SetUnnamedFilesAllowed(GetParam()); }
    void TearDown() override { AtomicFileWriter::SetUnnamedFilesAllowed(true); }
};

INSTANTIATE_TEST_SUITE_P(Ways, AtomicFileWriterBothWays, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "Unnamed" : "Named"; });

TEST_P(AtomicFileWriterBothWays, TargetAppearsOnlyOnCommit)
{
    const QString target = dir_.write(QStringLiteral("file.txt"), "old contents");
    for (const bool commit : {false, true}) {
        SCOPED_TRACE(commit ? "commit" : "abort");
        AtomicFileWriter w(Prog(target));
        ASSERT_EQ(w.Open(), QString());
        if (GetParam()) {
            EXPECT_EQ(w.TemporaryPath(), QString());
            EXPECT_EQ(others({QStringLiteral("file.txt")}), QStringList());
        } else {
            EXPECT_EQ(QFileInfo(w.TemporaryPath()).path(), dir_.path()); // beside the target: the rename stays on one disk
            EXPECT_TRUE(QFileInfo(w.TemporaryPath()).fileName().startsWith(QLatin1String(kAtomicTempPrefix)));
        }
        ASSERT_EQ(w.Write("new ", 4), QString());
        ASSERT_EQ(w.Write("contents", 8), QString());
        EXPECT_EQ(dir_.read(target), QByteArray("old contents"));
        if (commit)
            EXPECT_EQ(w.Commit(true), QString());
        else
            w.Abort();
        EXPECT_EQ(dir_.read(target), commit ? QByteArray("new contents") : QByteArray("old contents"));
        EXPECT_EQ(others({QStringLiteral("file.txt")}), QStringList());
    }
    {
        // a writer given up without Commit takes its file away with it
        AtomicFileWriter w(Prog(dir_.file(QStringLiteral("new.txt"))));
        ASSERT_EQ(w.Open(), QString());
        w.Write("x", 1);
    }
    EXPECT_FALSE(Exists(dir_.file(QStringLiteral("new.txt"))));
    EXPECT_EQ(others({QStringLiteral("file.txt")}), QStringList());
    {
        // a free name gets the file directly
        AtomicFileWriter w(Prog(dir_.file(QStringLiteral("fresh.txt"))));
        ASSERT_EQ(w.Open(), QString());
        ASSERT_EQ(w.Write("fresh", 5), QString());
        EXPECT_EQ(w.Commit(), QString());
    }
    EXPECT_EQ(dir_.read(dir_.file(QStringLiteral("fresh.txt"))), QByteArray("fresh"));
    EXPECT_EQ(others({QStringLiteral("file.txt"), QStringLiteral("fresh.txt")}), QStringList());
}

// A parked file waits closed under its temporary name: the target is
// replaced on its Commit (synced by name), kept on an Abort; a file
// without a name cannot wait and is committed at once.
TEST_P(AtomicFileWriterBothWays, AParkedFileWaitsClosedForItsCommit)
{
    const QString target = dir_.write(QStringLiteral("file.txt"), "old");
    for (const bool commit : {true, false}) {
        AtomicFileWriter w(Prog(target));
        ASSERT_EQ(w.Open(true), QString());
        const QByteArray bytes = commit ? "new" : "aborted";
        ASSERT_EQ(w.Write(bytes.constData(), bytes.size()), QString());
        EXPECT_EQ(w.Park(), QString());
        EXPECT_TRUE(w.IsParked());
        EXPECT_EQ(w.Handle(), -1);
        EXPECT_EQ(dir_.read(target), commit ? QByteArray("old") : QByteArray("new"));
        if (commit)
            EXPECT_EQ(w.Commit(true), QString());
        else
            w.Abort();
        EXPECT_EQ(dir_.read(target), QByteArray("new"));
        EXPECT_EQ(others({QStringLiteral("file.txt")}), QStringList());
    }
    AtomicFileWriter w(Prog(dir_.file(QStringLiteral("fresh.txt"))));
    ASSERT_EQ(w.Open(), QString());
    ASSERT_EQ(w.Write("fresh", 5), QString());
    EXPECT_EQ(w.Park(), QString());
    EXPECT_EQ(w.IsParked(), !GetParam());
    if (w.IsParked())
        EXPECT_EQ(w.Commit(), QString());
    EXPECT_EQ(dir_.read(dir_.file(QStringLiteral("fresh.txt"))), QByteArray("fresh"));
    EXPECT_EQ(others({QStringLiteral("file.txt"), QStringLiteral("fresh.txt")}), QStringList());
}

// Each step that can fail: the error is the system's, nothing is left
// behind and an existing target keeps every byte.
TEST_P(AtomicFileWriterBothWays, FailuresLeaveTheOldFileAndNoTemporaryFile)
{
    const QByteArray old = QByteArray("previous version ").repeated(100);
    const QString target = dir_.write(QStringLiteral("file.bin"), old);
    const QByteArray big(6000, 'n');

    // a file-size limit of 4 KiB: the write across it fails
    const QString limited = RunWithFileSizeLimit(4096, [&] {
        AtomicFileWriter w(Prog(target));
        QString r = w.Open();
        r += QLatin1Char('|') + w.Write(big.constData(), big.size());
        r += QLatin1Char('|') + w.Write("more", 4);
        r += QLatin1Char('|') + w.Commit();
        return r;
    });
    EXPECT_EQ(limited, QStringLiteral("|File too large|File too large|File too large"));
    EXPECT_EQ(dir_.read(target), old);
    EXPECT_EQ(others({QStringLiteral("file.bin")}), QStringList());

    // the rename: a folder stands at the target's name
    const QString folder = mkdir(QStringLiteral("folder"));
    {
        AtomicFileWriter w(Prog(folder));
        ASSERT_EQ(w.Open(), QString());
        w.Write("x", 1);
        EXPECT_EQ(w.Commit(), QStringLiteral("Is a directory"));
        EXPECT_EQ(w.ErrorText(), QStringLiteral("Is a directory"));
    }
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_EQ(others({QStringLiteral("file.bin"), QStringLiteral("folder")}), QStringList());

    // the temporary file: no folder to make it in
    AtomicFileWriter w(Prog(dir_.file(QStringLiteral("missing/file.txt"))));
    EXPECT_EQ(w.Open(), QStringLiteral("No such file or directory"));
    EXPECT_EQ(w.Write("x", 1), QStringLiteral("No such file or directory"));
    EXPECT_EQ(w.Commit(), QStringLiteral("No such file or directory"));
}

// Writers that share one held folder: a new name, a replaced file, an
// aborted one and a folder in the way, then a second folder and a missing one.
TEST_P(AtomicFileWriterBothWays, WritersInOneHeldFolder)
{
    const QString old = dir_.write(QStringLiteral("old.txt"), "old");
    const QString inWay = mkdir(QStringLiteral("inway"));
    AtomicWriterFolder folder;
    struct Case {
        const char *name;
        bool exists;
        bool commit;
        const char *error;
    };
    const Case cases[] = {{"new.txt", false, true, ""},
                          {"old.txt", true, true, ""},
                          {"gone.txt", false, false, ""},
                          {"inway", true, true, "Is a directory"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AtomicFileWriter w(dir_.file(QString::fromLatin1(c.name)), &folder);
        ASSERT_EQ(w.Open(c.exists), QString());
        if (!w.TemporaryPath().isEmpty())
            EXPECT_EQ(QFileInfo(w.TemporaryPath()).path(), dir_.path());
        ASSERT_EQ(w.Write("fresh", 5), QString());
        if (c.commit)
            EXPECT_EQ(w.Commit(), QString::fromLatin1(c.error));
    }
    EXPECT_EQ(dir_.read(dir_.file(QStringLiteral("new.txt"))), QByteArray("fresh"));
    EXPECT_EQ(dir_.read(old), QByteArray("fresh"));
    EXPECT_TRUE(QFileInfo(inWay).isDir());
    EXPECT_EQ(others({QStringLiteral("new.txt"), QStringLiteral("old.txt"), QStringLiteral("inway")}), QStringList());

    AtomicFileWriter sub(inWay + QStringLiteral("/inner.txt"), &folder);
    ASSERT_EQ(sub.Open(), QString());
    ASSERT_EQ(sub.Write("inner", 5), QString());
    EXPECT_EQ(sub.Commit(), QString());
    EXPECT_EQ(dir_.read(inWay + QStringLiteral("/inner.txt")), QByteArray("inner"));
    AtomicFileWriter missing(dir_.file(QStringLiteral("missing/file.txt")), &folder);
    EXPECT_EQ(missing.Open(), QStringLiteral("No such file or directory"));
}

// A writer told nothing of its target takes the name only while it is free;
// a taken name leaves it open under its temporary name and the target as it
// was, until it is committed later (parked meanwhile, while the held folder
// moves on). The commit in two steps: the old file waits under the temporary
// name, and a folder in the way comes back on the second step.
TEST_P(AtomicFileWriterBothWays, CommitIfFreeAndTheCommitInTwoSteps)
{
    const QString sub = mkdir(QStringLiteral("sub"));
    AtomicWriterFolder folder;
    for (AtomicWriterFolder *held : {static_cast<AtomicWriterFolder *>(nullptr), &folder}) {
        SCOPED_TRACE(held ? "held folder" : "full paths");
        const QString fresh = dir_.file(QStringLiteral("fresh.txt"));
        const QString taken = dir_.write(QStringLiteral("taken.txt"), "old");
        AtomicFileWriter first(fresh, held);
        ASSERT_EQ(first.Open(), QString());
        ASSERT_EQ(first.Write("new", 3), QString());
        bool wasTaken = true;
        EXPECT_EQ(first.CommitIfFree(wasTaken), QString());
        EXPECT_FALSE(wasTaken);
        EXPECT_EQ(dir_.read(fresh), QByteArray("new"));

        AtomicFileWriter second(taken, held);
        ASSERT_EQ(second.Open(), QString());
        ASSERT_EQ(second.Write("new", 3), QString());
        EXPECT_EQ(second.CommitIfFree(wasTaken), QString());
        EXPECT_TRUE(wasTaken);
        EXPECT_TRUE(second.IsOpen());
        EXPECT_EQ(dir_.read(taken), QByteArray("old"));
        EXPECT_EQ(second.Park(), QString());
        if (held)
            ASSERT_GE(held->Use(sub), 0);
        EXPECT_EQ(second.Commit(true), QString());
        EXPECT_EQ(dir_.read(taken), QByteArray("new"));
        EXPECT_EQ(others({QStringLiteral("fresh.txt"), QStringLiteral("taken.txt"), QStringLiteral("sub")}), QStringList());
        QFile::remove(fresh);
    }

    const QString old = dir_.write(QStringLiteral("old.txt"), "old");
    AtomicFileWriter over(old);
    ASSERT_EQ(over.Open(true), QString());
    ASSERT_EQ(over.Write("new", 3), QString());
    EXPECT_EQ(over.PutInPlace(), QString());
    EXPECT_EQ(dir_.read(old), QByteArray("new"));
    EXPECT_EQ(others({QStringLiteral("old.txt"), QStringLiteral("taken.txt"), QStringLiteral("sub")}).size(), 1)
        << "the old file, under the temporary name";
    EXPECT_EQ(over.RemoveReplaced(), QString());
    EXPECT_EQ(others({QStringLiteral("old.txt"), QStringLiteral("taken.txt"), QStringLiteral("sub")}), QStringList());

    AtomicFileWriter inWay(sub);
    ASSERT_EQ(inWay.Open(true), QString());
    ASSERT_EQ(inWay.Write("new", 3), QString());
    inWay.PutInPlace();
    EXPECT_EQ(inWay.RemoveReplaced(), QStringLiteral("Is a directory"));
    EXPECT_TRUE(QFileInfo(sub).isDir());
    EXPECT_EQ(others({QStringLiteral("old.txt"), QStringLiteral("taken.txt"), QStringLiteral("sub")}), QStringList());
}

TEST_F(AtomicFileWriterTest, UniqueTemporaryFilesAndFoldersAreOwnerOnly)
{
    QString first, second, folder;
    int fd1 = -1, fd2 = -1;
    ASSERT_EQ(CreateUniqueFile(Prog(dir_.path()), QStringLiteral(".~t"), QStringLiteral(".part"), first, fd1), QString());
    ASSERT_EQ(CreateUniqueFile(dir_.path(), QStringLiteral(".~t"), QStringLiteral(".part"), second, fd2), QString());
    EXPECT_NE(first, second);
    for (const int fd : {fd1, fd2}) {
        struct stat st;
        ASSERT_EQ(::fstat(fd, &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        EXPECT_EQ(::write(fd, "x", 1), 1);
        ::close(fd);
    }
    EXPECT_TRUE(QFileInfo(first).fileName().startsWith(QLatin1String(".~t")));
    EXPECT_TRUE(first.endsWith(QLatin1String(".part")));
    ASSERT_EQ(CreateUniqueFolder(dir_.path(), QStringLiteral("stage-"), folder), QString());
    EXPECT_EQ(QFileInfo(folder).path(), dir_.path());
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    QString none;
    int fd = -1;
    EXPECT_EQ(CreateUniqueFile(dir_.file(QStringLiteral("missing")), QStringLiteral("x"), QString(), none, fd),
              QStringLiteral("No such file or directory"));
    EXPECT_EQ(fd, -1);
    EXPECT_TRUE(none.isEmpty());
}

} // namespace
