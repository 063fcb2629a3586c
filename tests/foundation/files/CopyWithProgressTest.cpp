#include "foundation/files/CopyWithProgress.h"
#include "foundation/files/ReplaceBatch.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

QStringList leftovers(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral(".~vb*")}, QDir::Files | QDir::Hidden);
}

} // namespace

TEST(CopyWithProgress, CopiesAllBytesAndReportsEachBlock)
{
    TestDir dir;
    CopyProgressBlockBytes() = 64 * 1024;
    const QByteArray data(300 * 1024 + 7, 'q');
    const QString source = dir.write(QStringLiteral("src.bin"), data);
    QFile::setPermissions(source, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    for (const QString &target : {dir.file(QStringLiteral("out/new.bin")), dir.write(QStringLiteral("out/old.bin"), "old")}) {
        QDir().mkpath(dir.file(QStringLiteral("out")));
        QList<qint64> steps;
        EXPECT_EQ(CopyFileWithProgress(source, target, [&](qint64 n) { steps << n; }, nullptr), "");
        EXPECT_EQ(dir.read(QDir(dir.path()).relativeFilePath(target)), data);
        ASSERT_GE(steps.size(), 6);
        EXPECT_EQ(steps.first(), 0);
        EXPECT_EQ(steps.last(), data.size());
        EXPECT_TRUE(std::is_sorted(steps.begin(), steps.end()));
        EXPECT_TRUE(QFileInfo(target).isExecutable());
    }
    // An empty file: one report of 0, and the file.
    QList<qint64> steps;
    EXPECT_EQ(CopyFileWithProgress(dir.write(QStringLiteral("empty"), ""), dir.file(QStringLiteral("out/empty")),
                                   [&](qint64 n) { steps << n; }, nullptr),
              "");
    EXPECT_EQ(steps, (QList<qint64>{0}));
    EXPECT_TRUE(QFileInfo::exists(dir.file(QStringLiteral("out/empty"))));
    EXPECT_EQ(leftovers(dir.file(QStringLiteral("out"))), QStringList());
    CopyProgressBlockBytes() = 4 * 1024 * 1024;
}

TEST(CopyWithProgress, ACancelOrAFailureLeavesTheTargetAsItWas)
{
    TestDir dir;
    CopyProgressBlockBytes() = 16 * 1024;
    const QString source = dir.write(QStringLiteral("src.bin"), QByteArray(200 * 1024, 'x'));
    const QString target = dir.write(QStringLiteral("out/t.bin"), "previous");
    bool cancel = false;
    qint64 last = 0;
    EXPECT_EQ(CopyFileWithProgress(source, target,
                                   [&](qint64 n) {
                                       last = n;
                                       cancel = n >= 64 * 1024;
                                   },
                                   &cancel),
              kCopyCancelledText);
    EXPECT_LT(last, 200 * 1024);
    EXPECT_EQ(dir.read(QStringLiteral("out/t.bin")), "previous");
    EXPECT_EQ(leftovers(dir.file(QStringLiteral("out"))), QStringList());

    EXPECT_NE(CopyFileWithProgress(dir.file(QStringLiteral("missing")), target, {}, nullptr), "");
    EXPECT_NE(CopyFileWithProgress(dir.path(), target, {}, nullptr), ""); // a folder is no file
    EXPECT_NE(CopyFileWithProgress(source, dir.file(QStringLiteral("no/such/folder/t")), {}, nullptr), "");
    EXPECT_EQ(dir.read(QStringLiteral("out/t.bin")), "previous");
    CopyProgressBlockBytes() = 4 * 1024 * 1024;
}

// Copies handed to a batch: a replaced target stays as it was until the
// flush, a new file is in place at once; every file's Done and the actions
// come in their order; a batch dropped unflushed leaves the targets as they
// were and no temporary file behind.
TEST(CopyWithProgress, CopiesInABatchArePutInPlaceTogetherInOrder)
{
    TestDir dir;
    const QString source = dir.write(QStringLiteral("src.bin"), QByteArray(70 * 1024, 'n'));
    const QString old = dir.write(QStringLiteral("out/old.bin"), "old");
    const QString fresh = dir.file(QStringLiteral("out/fresh.bin"));
    QStringList order;
    {
        TReplaceBatch batch;
        for (const QString &target : {old, fresh})
            EXPECT_EQ(CopyFileWithProgress(source, target, {}, nullptr, &batch,
                                           [&, target](const QString &error) {
                                               EXPECT_EQ(error, "");
                                               order << QFileInfo(target).fileName();
                                           }),
                      "");
        batch.Then([&](const QString &) { order << QStringLiteral("folder"); });
        EXPECT_EQ(dir.read(QStringLiteral("out/old.bin")), "old");
        EXPECT_EQ(dir.read(QStringLiteral("out/fresh.bin")).size(), 70 * 1024);
        EXPECT_TRUE(order.isEmpty()); // fresh.bin's Done waits for old.bin's
        batch.Flush();
        EXPECT_EQ(order, QStringList({"old.bin", "fresh.bin", "folder"}));
        EXPECT_EQ(dir.read(QStringLiteral("out/old.bin")).size(), 70 * 1024);
        EXPECT_EQ(dir.read(QStringLiteral("out/fresh.bin")).size(), 70 * 1024);
        // with nothing held, an action runs at once
        batch.Then([&](const QString &) { order << QStringLiteral("at once"); });
        EXPECT_EQ(order.last(), QStringLiteral("at once"));
    }
    {
        const QString other = dir.write(QStringLiteral("out/other.bin"), "kept");
        TReplaceBatch batch;
        EXPECT_EQ(CopyFileWithProgress(source, other, {}, nullptr, &batch, {}), "");
    }
    EXPECT_EQ(dir.read(QStringLiteral("out/other.bin")), "kept");
    EXPECT_EQ(leftovers(dir.file(QStringLiteral("out"))), QStringList());

    // A batch full by count or by bytes puts its files in place by itself;
    // new files never fill it.
    struct Bound {
        size_t files;
        qint64 bytes;
        int copies;
    };
    for (const Bound &bound : {Bound{8, qint64(1) << 30, 8}, Bound{1000, 3 * 70 * 1024, 3}}) {
        TReplaceBatch batch(bound.files, bound.bytes);
        int placed = 0;
        for (int i = 0; i < bound.copies; ++i) {
            const QString target = dir.write(QStringLiteral("many/%1").arg(i), "x");
            ASSERT_EQ(CopyFileWithProgress(source, target, {}, nullptr, &batch, [&](const QString &) { ++placed; }), "");
            EXPECT_EQ(batch.IsEmpty(), i == bound.copies - 1);
        }
        EXPECT_EQ(placed, bound.copies);
        EXPECT_EQ(dir.read(QStringLiteral("many/0")).size(), 70 * 1024);
    }
    TReplaceBatch batch(2, qint64(1) << 30);
    QDir().mkpath(dir.file(QStringLiteral("new")));
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(CopyFileWithProgress(source, dir.file(QStringLiteral("new/%1").arg(i)), {}, nullptr, &batch, {}), "");
    EXPECT_TRUE(batch.IsEmpty());
    EXPECT_EQ(leftovers(dir.file(QStringLiteral("many"))), QStringList());
}

// Many copies through held folders into a folder taken as new: the names
// found taken after all wait for the flush as any replaced file; the flush
// puts hundreds in place (their old files removed by several threads), a
// folder in the way fails alone, and every Done comes in order.
TEST(CopyWithProgress, ManyCopiesThroughHeldFoldersIntoAFolderTakenAsNew)
{
    TestDir dir;
    constexpr int kFiles = 300;
    for (int i = 0; i < kFiles; ++i) {
        dir.write(QStringLiteral("src/f%1").arg(i), "new " + QByteArray::number(i));
        if (i % 3 == 0)
            dir.write(QStringLiteral("out/f%1").arg(i), "old");
    }
    QDir().mkpath(dir.file(QStringLiteral("out/f7")));
    TCopyFolders folders;
    folders.TargetFolderNew = true;
    TReplaceBatch batch;
    std::vector<int> order;
    QStringList errors;
    for (int i = 0; i < kFiles; ++i) {
        const QString name = QStringLiteral("f%1").arg(i);
        ASSERT_EQ(CopyFileWithProgress(dir.file(QStringLiteral("src/") + name), dir.file(QStringLiteral("out/") + name), {},
                                       nullptr, &batch,
                                       [&, i, name](const QString &error) {
                                           order.push_back(i);
                                           if (!error.isEmpty())
                                               errors << name + QStringLiteral(": ") + error;
                                       },
                                       {}, &folders),
                  "");
    }
    EXPECT_EQ(dir.read(QStringLiteral("out/f3")), "old");
    EXPECT_EQ(dir.read(QStringLiteral("out/f4")), "new 4");
    EXPECT_TRUE(order.empty());
    batch.Flush();
    ASSERT_EQ(order.size(), size_t(kFiles));
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
    EXPECT_EQ(errors, QStringList{QStringLiteral("f7: Is a directory")});
    for (int i = 0; i < kFiles; ++i)
        if (i != 7)
            ASSERT_EQ(dir.read(QStringLiteral("out/f%1").arg(i)), "new " + QByteArray::number(i)) << i;
    EXPECT_TRUE(QFileInfo(dir.file(QStringLiteral("out/f7"))).isDir());
    EXPECT_EQ(leftovers(dir.file(QStringLiteral("out"))), QStringList());
}

// A copy is made with its source's permission bits and changed afterwards
// only where the umask took some away: the result is the source's bits
// whatever the umask, for new and for replaced targets.
TEST(CopyWithProgress, TheCopyHasTheSourcesPermissionBitsWhateverTheUmask)
{
    TestDir dir;
    const mode_t saved = ::umask(027);
    for (const mode_t mode : {mode_t(0666), mode_t(0640), mode_t(0755), mode_t(0400)}) {
        const QString name = QString::number(mode, 8);
        const QString source = dir.write(QStringLiteral("src/") + name, "data");
        ASSERT_EQ(::chmod(QFile::encodeName(source).constData(), mode), 0);
        for (const bool replacing : {false, true}) {
            const QString target = dir.file(QStringLiteral("out/") + name);
            if (replacing) {
                QFile::remove(target); // the new copy of the round before may be read-only
                dir.write(QStringLiteral("out/") + name, "old");
            } else {
                QDir().mkpath(dir.file(QStringLiteral("out")));
            }
            ASSERT_EQ(CopyFileWithProgress(source, target, {}, nullptr), "");
            struct stat st {};
            ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, mode) << name.toStdString() << (replacing ? " replacing" : " new");
        }
    }
    ::umask(saved);
}
