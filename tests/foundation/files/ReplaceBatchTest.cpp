#include "foundation/files/CopyWithProgress.h"
#include "foundation/files/ReplaceBatch.h"
#include "support/TempDir.h"
#include "support/TestInstallation.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs body in a child process (which ends when body returns, or is killed
// inside it) and gives its wait status.
int inChild(const std::function<int()> &body)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::alarm(120); // a child that hangs ends, and the test fails
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

// Every name of a temporary file or folder of ours below folder.
QStringList temporaryNames(const QString &folder)
{
    QStringList names;
    QDirIterator it(folder, {QStringLiteral(".~vb*")}, QDir::AllEntries | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        names << QDir(folder).relativeFilePath(it.next());
    return names;
}

// Batches flushed only when full or asked, for as long as it lives: a batch
// stopped at a chosen moment is not flushed before by a slow machine.
struct NoFlushByAge {
    NoFlushByAge() { ReplaceBatchMaxMillis() = qint64(3600) * 1000; }
    ~NoFlushByAge() { ReplaceBatchMaxMillis() = TReplaceBatch::kMaxMillis; }
};

// Copies every file of src over its namesake in out through one batch.
void copyAll(const TestDir &dir, int files, TReplaceBatch &batch)
{
    for (int i = 0; i < files; ++i) {
        const QString name = QStringLiteral("/f%1").arg(i);
        CopyFileWithProgress(dir.file(QStringLiteral("src") + name), dir.file(QStringLiteral("out") + name), {}, nullptr,
                             &batch, {});
    }
}

} // namespace

// A restore over existing files killed at three moments of its batch: with
// the new copies still waiting, after one file's rename (its old version not
// yet removed), and after a folder that stands where a file goes was swapped
// out of its way. The next batch leaves no temporary name, every target holds
// its old or its new bytes, and the folder is back under its own name.
TEST(ReplaceBatch, WhatAKilledBatchLeftIsCleanedByTheNext)
{
    constexpr int kFiles = 12;
    const struct {
        const char *moment;
        const char *killAt; // the target after whose rename the child dies; none: before the flush
    } moments[] = {{"before the flush", nullptr}, {"after a rename", "f3"}, {"after a folder's swap", "f7"}};
    for (const auto &m : moments) {
        SCOPED_TRACE(m.moment);
        TestDir dir;
        TestInstallation installation(dir);
        for (int i = 0; i < kFiles; ++i) {
            dir.write(QStringLiteral("src/f%1").arg(i), "new " + QByteArray::number(i));
            if (i != 7)
                dir.write(QStringLiteral("out/f%1").arg(i), "old " + QByteArray::number(i));
        }
        dir.write(QStringLiteral("out/f7/inside.txt"), "the user's folder");

        const int status = inChild([&] {
            NoFlushByAge noFlush;
            if (m.killAt)
                ReplaceBatchRenamedHook() = [&m](const QString &target) {
                    if (target.endsWith(QLatin1Char('/') + QLatin1String(m.killAt)))
                        ::raise(SIGKILL);
                };
            TReplaceBatch batch;
            copyAll(dir, kFiles, batch);
            if (!m.killAt)
                ::raise(SIGKILL);
            batch.Flush();
            return 1; // not killed: the hook never met its file
        });
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        ASSERT_FALSE(temporaryNames(dir.file(QStringLiteral("out"))).isEmpty()) << "the kill left nothing to clean";

        { // the next restore into the folder
            TReplaceBatch batch;
            CopyFileWithProgress(dir.file(QStringLiteral("src/f0")), dir.file(QStringLiteral("out/f0")), {}, nullptr,
                                 &batch, {});
            batch.Flush();
        }
        EXPECT_EQ(temporaryNames(dir.file(QStringLiteral("out"))), QStringList());
        EXPECT_EQ(dir.read(QStringLiteral("out/f7/inside.txt")), "the user's folder");
        for (int i = 0; i < kFiles; ++i) {
            if (i == 7)
                continue;
            const QByteArray got = dir.read(QStringLiteral("out/f%1").arg(i));
            EXPECT_TRUE(got == "old " + QByteArray::number(i) || got == "new " + QByteArray::number(i)) << i << got.data();
        }
        EXPECT_EQ(QDir(dir.file(QStringLiteral("journals"))).entryList(QDir::Files | QDir::Hidden), QStringList());
    }
}

// The program's start cleans up after a batch in a folder that no restore
// comes back to; a batch that still runs is left alone.
TEST(ReplaceBatch, TheStartCleansUpAfterDeadBatchesOnly)
{
    TestDir dir;
    TestInstallation installation(dir);
    for (const char *name : {"a", "b"}) {
        dir.write(QStringLiteral("src/") + QLatin1String(name), "new");
        dir.write(QStringLiteral("dead/") + QLatin1String(name), "old");
        dir.write(QStringLiteral("live/") + QLatin1String(name), "old");
    }
    const auto copyInto = [&dir](const QString &folder, TReplaceBatch &batch) {
        for (const char *name : {"a", "b"})
            CopyFileWithProgress(dir.file(QStringLiteral("src/") + QLatin1String(name)),
                                 dir.file(folder + QLatin1Char('/') + QLatin1String(name)), {}, nullptr, &batch, {});
    };
    NoFlushByAge noFlush; // (the child's too)
    TReplaceBatch live;
    copyInto(QStringLiteral("live"), live);
    const int status = inChild([&] {
        TReplaceBatch batch;
        copyInto(QStringLiteral("dead"), batch);
        ::raise(SIGKILL);
        return 1;
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    ASSERT_EQ(temporaryNames(dir.file(QStringLiteral("dead"))).size(), 2);
    RecoverInterruptedReplaces();
    EXPECT_EQ(temporaryNames(dir.file(QStringLiteral("dead"))), QStringList());
    EXPECT_EQ(dir.read(QStringLiteral("dead/a")), "old");
    EXPECT_EQ(temporaryNames(dir.file(QStringLiteral("live"))).size(), 2) << "a running batch keeps its files";
    live.Flush();
    EXPECT_EQ(dir.read(QStringLiteral("live/a")), "new");
    EXPECT_EQ(temporaryNames(dir.file(QStringLiteral("live"))), QStringList());
}

// Files copied over themselves on a file system whose free space is less
// than their sum but more than the biggest: the batch puts files in place
// before its waiting copies would fill the disk. The small file system is a
// tmpfs mounted in a mount namespace of a child process of its own.
TEST(ReplaceBatch, OverExistingFilesOnANearlyFullDisk)
{
    TestDir dir;
    constexpr int kFiles = 6;
    const QByteArray oldBytes(512 * 1024, 'o'), newBytes(512 * 1024, 'n');
    for (int i = 0; i < kFiles; ++i)
        dir.write(QStringLiteral("src/f%1").arg(i), newBytes);
    const QString small = dir.file(QStringLiteral("small"));
    QDir().mkpath(small);
    constexpr int kCannotMount = 77;
    QByteArray why;
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const int status = inChild([&]() -> int {
        ::close(pipeFds[0]);
        const auto tell = [&](const QByteArray &text) { (void)!::write(pipeFds[1], text.constData(), size_t(text.size())); };
        const uid_t uid = ::geteuid();
        const gid_t gid = ::getegid();
        // root needs a mount namespace only; others a user namespace too
        if (::unshare(uid == 0 ? CLONE_NEWNS : CLONE_NEWUSER | CLONE_NEWNS) != 0) {
            tell("no mount namespace: " + QByteArray(::strerror(errno)));
            return kCannotMount;
        }
        if (uid != 0) {
            const auto put = [](const char *file, const QByteArray &text) {
                QFile f(QString::fromLatin1(file));
                return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
            };
            put("/proc/self/setgroups", "deny");
            put("/proc/self/uid_map", QByteArray::number(uid) + ' ' + QByteArray::number(uid) + " 1");
            put("/proc/self/gid_map", QByteArray::number(gid) + ' ' + QByteArray::number(gid) + " 1");
        }
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
            || ::mount("tmpfs", QFile::encodeName(small).constData(), "tmpfs", 0, "size=4m") != 0) {
            tell("no tmpfs mount: " + QByteArray(::strerror(errno)));
            return kCannotMount;
        }
        for (int i = 0; i < kFiles; ++i) {
            QFile f(small + QStringLiteral("/f%1").arg(i));
            if (!f.open(QIODevice::WriteOnly) || f.write(oldBytes) != oldBytes.size())
                return 2;
        }
        int failed = 0;
        {
            TReplaceBatch batch;
            for (int i = 0; i < kFiles; ++i) {
                const QString error =
                    CopyFileWithProgress(dir.file(QStringLiteral("src/f%1").arg(i)), small + QStringLiteral("/f%1").arg(i),
                                         {}, nullptr, &batch, [&](const QString &e) { failed += !e.isEmpty(); });
                failed += !error.isEmpty();
                if (!error.isEmpty())
                    tell(error.toUtf8() + '\n');
            }
            batch.Flush();
        }
        for (int i = 0; i < kFiles; ++i) {
            QFile f(small + QStringLiteral("/f%1").arg(i));
            if (!f.open(QIODevice::ReadOnly) || f.readAll() != newBytes)
                ++failed;
        }
        ::umount(QFile::encodeName(small).constData());
        return failed == 0 ? 0 : 1;
    });
    ::close(pipeFds[1]);
    char buffer[512];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        why.append(buffer, n);
    ::close(pipeFds[0]);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    if (WEXITSTATUS(status) == kCannotMount)
        GTEST_SKIP() << "a small file system cannot be mounted here (" << why.constData() << ")";
    EXPECT_EQ(WEXITSTATUS(status), 0) << why.constData();
}

// One syncfs covers the files of a local disk file system; network and
// user-space file systems get an fsync per file.
TEST(ReplaceBatch, SyncfsOnlyOnLocalFileSystems)
{
    const struct {
        const char *name;
        unsigned long type;
        bool syncfs;
    } cases[] = {
        {"ext4", 0xEF53, true},          {"xfs", 0x58465342, true},     {"btrfs", 0x9123683E, true},
        {"f2fs", 0xF2F52010, true},      {"tmpfs", 0x01021994, true},   {"vfat", 0x4D44, true},
        {"cifs", 0xFF534D42, false},     {"smb2", 0xFE534D42, false},   {"nfs", 0x6969, false},
        {"fuse (sshfs)", 0x65735546, false}, {"9p", 0x01021997, false}, {"ceph", 0x00C36400, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SyncfsCoversFiles(c.type), c.syncfs) << c.name;
}
