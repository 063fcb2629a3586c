// The test folder helper itself: a folder that cannot be made stops the
// program, and a tree is removed only inside the test's own folder.
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

TEST(TestDirDeathTest, AFolderThatCannotBeMadeStopsTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "fast"); // the child goes on from here, with the TMPDIR set below
    TestDir dir;
    const QString notAFolder = dir.write(QStringLiteral("file"), "x");
    const ScopedEnv tmp("TMPDIR", QFile::encodeName(notAFolder));
    // the child stops without leaving a core file behind
    const auto noCoreFile = [] {
        const rlimit none{0, 0};
        ::setrlimit(RLIMIT_CORE, &none);
    };
    EXPECT_DEATH({ noCoreFile(); TestDir inFile; }, "no temporary folder can be made in \"" + notAFolder.toStdString() + "\"");
    EXPECT_DEATH({ noCoreFile(); TestDir inFile(notAFolder); }, "the tests stop here");
}

TEST(TestDir, RemovesTreesOnlyInsideItsOwnFolder)
{
    TestDir dir, other;
    const QString outside = other.write(QStringLiteral("keep/file"), "kept");
    dir.write(QStringLiteral("inside/deeper/file"), "x");
    ASSERT_TRUE(QFile::link(other.file(QStringLiteral("keep")), dir.file(QStringLiteral("link"))));

    const QStringList refused{
        QString(),                                                                   // the current folder
        QStringLiteral("."),                                                         // relative: the same
        other.path(),                                                                // another test's folder
        dir.file(QStringLiteral("../")) + QFileInfo(other.path()).fileName(),        // out by ".."
        dir.file(QStringLiteral("link")),                                            // in only through a link
        dir.file(QStringLiteral("link/file")),
        QStringLiteral("/"),
    };
    for (const QString &path : refused) {
        SCOPED_TRACE(path.toStdString());
        bool removed = true;
        EXPECT_NONFATAL_FAILURE(removed = RemoveTreeInside(dir.path(), path), "refused to remove");
        EXPECT_FALSE(removed);
    }
    // A root that is no folder of a test guards nothing.
    for (const QString &root : {QString(), QStringLiteral("/"), QStringLiteral("relative")})
        EXPECT_NONFATAL_FAILURE(RemoveTreeInside(root, outside), "refused to remove");
    EXPECT_EQ(other.read(QStringLiteral("keep/file")), "kept");
    EXPECT_TRUE(QFileInfo::exists(dir.file(QStringLiteral("inside/deeper/file"))));

    // Inside: by absolute or relative path, and the folder itself.
    EXPECT_TRUE(dir.removeTree(QStringLiteral("inside/deeper")));
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("inside/deeper"))));
    EXPECT_TRUE(QFileInfo::exists(dir.file(QStringLiteral("inside"))));
    EXPECT_TRUE(dir.removeTree(dir.file(QStringLiteral("inside"))));
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("inside"))));
    EXPECT_TRUE(dir.removeTree(dir.path()));
    EXPECT_FALSE(QFileInfo::exists(dir.path()));
    EXPECT_EQ(other.read(QStringLiteral("keep/file")), "kept");
}
