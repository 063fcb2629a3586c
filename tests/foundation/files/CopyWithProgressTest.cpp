#include "foundation/files/CopyWithProgress.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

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
