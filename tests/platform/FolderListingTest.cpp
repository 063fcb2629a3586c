/*
 * These tests list real folders on the host and check that the result reads like a Windows
 * directory search: names, attributes, sizes, times and error codes. A temporary folder is filled
 * through host calls, its path is turned into a Windows path, and that path goes into the listing
 * functions. One listing object is reused over several calls, so each check must follow directly
 * on the call it belongs to. The mask matcher and the errno translation are also tested alone,
 * from tables.
 */
#include "platform/DriveTable.h"
#include "platform/FolderListing.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform;

namespace {

// The name must match exactly, letter case included. The result points into l.Entries, so it is
// good until l is filled again; a missing name gives null.
const TMySearchRec *listedEntry(const TFolderListing &l, const QString &name)
{
    for (const TMySearchRec &r : l.Entries)
        if (r.Name == name)
            return &r;
    return nullptr;
}

} // namespace

TEST(FolderListing, MaskRules)
{
    struct Case {
        const char *name, *mask;
        bool match;
    } cases[] = {
        {"a.TXT", "*.txt", true},      {"README", "*.*", false},  {"Sub\\Deep\\b.tmp", "*.tmp", true},
        {"ab", "a?", true},            {"a", "a?", false},        {"b1.log", "[a-c]?.log", true},
        {"d1.log", "[a-c]?.log", false}, {"d1.log", "[!a-c]1.log", true}, {"x", "*", true},
        {"Ä.txt", "ä.txt", false},     {"report (v003).txt", "report (v\?\?\?).txt", true},
        {"report (v1234).txt", "report (v\?\?\?).txt", false}, {"[x", "[x", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MatchesFileMask(QString::fromUtf8(c.name), QString::fromUtf8(c.mask)), c.match)
            << c.name << " ~ " << c.mask;
}

TEST(FolderListing, EntriesCarryWindowsAttributesSizesAndTimes)
{
    TestDir dir;
    dir.write(QStringLiteral("plain.txt"), "12345");
    dir.write(QStringLiteral(".hidden"), "x");
    const QString ro = dir.write(QStringLiteral("ro.txt"), "abc");
    // Without any write bit the file must show up as read-only below.
    ASSERT_EQ(::chmod(QFile::encodeName(ro).constData(), 0444), 0);
    QDir(dir.path()).mkdir(QStringLiteral("sub"));
    // The link targets are relative, so they are resolved from the folder that holds the links,
    // not from the working directory.
    ASSERT_EQ(::symlink("sub", QFile::encodeName(dir.file(QStringLiteral("toSub"))).constData()), 0);
    ASSERT_EQ(::symlink("plain.txt", QFile::encodeName(dir.file(QStringLiteral("toFile"))).constData()), 0);
    ASSERT_EQ(::symlink("gone", QFile::encodeName(dir.file(QStringLiteral("dangling"))).constData()), 0);
    // A name that a Windows path cannot carry is reported, never changed.
    dir.write(QStringLiteral("back\\slash"), "");
    dir.write(QStringLiteral("bell\x07"), "");

    TFolderListing l;
    const QString folder = FromHostPath(dir.path());
    ASSERT_FALSE(folder.isEmpty());
    ASSERT_TRUE(ListFolder(QStringLiteral("\\\\?\\") + folder + QStringLiteral("\\"), QStringLiteral("*.*"), l));
    EXPECT_EQ(l.EndCode, kErrorNoMoreFiles);
    // Five files, one folder and three links were made; two of the files have names that cannot be
    // carried, which leaves seven.
    EXPECT_EQ(l.Entries.size(), 7u);
    EXPECT_EQ(QSet<QString>(l.Skipped.begin(), l.Skipped.end()),
              (QSet<QString>{QStringLiteral("back\\slash"), QStringLiteral("bell\x07")}));

    const TMySearchRec *plain = listedEntry(l, QStringLiteral("plain.txt"));
    ASSERT_TRUE(plain);
    // Compared for equality, so a stray extra attribute bit fails as well.
    EXPECT_EQ(plain->Attr, faArchive);
    EXPECT_EQ(plain->Size, 5);
    EXPECT_GT(plain->ftLastWriteTime, 0);
    EXPECT_GT(plain->ftCreationTime, 0);
    EXPECT_EQ(listedEntry(l, QStringLiteral(".hidden"))->Attr, faArchive | faHidden);
    EXPECT_EQ(listedEntry(l, QStringLiteral("ro.txt"))->Attr, faArchive | faReadOnly);
    EXPECT_EQ(listedEntry(l, QStringLiteral("sub"))->Attr, faDirectory);
    EXPECT_EQ(listedEntry(l, QStringLiteral("toSub"))->Attr, faDirectory | faReparsePoint);
    EXPECT_EQ(listedEntry(l, QStringLiteral("toFile"))->Attr, faArchive | faReparsePoint);
    // The size is that of the target: 5 bytes from "12345", not the 9 characters of the link's own
    // text "plain.txt".
    EXPECT_EQ(listedEntry(l, QStringLiteral("toFile"))->Size, 5);
    // A link whose target is missing is reported as a folder.
    EXPECT_EQ(listedEntry(l, QStringLiteral("dangling"))->Attr, faDirectory | faReparsePoint);

    // The kinds alone: the same entries, folder and hidden marks; links still read fully.
    TFolderListing kinds;
    ASSERT_TRUE(ListFolder(folder, QStringLiteral("*.*"), kinds, ListingDetail::Kinds));
    EXPECT_EQ(kinds.Entries.size(), l.Entries.size());
    EXPECT_EQ(kinds.Skipped.size(), l.Skipped.size());
    for (const TMySearchRec &e : kinds.Entries) {
        const TMySearchRec *full = listedEntry(l, e.Name);
        ASSERT_TRUE(full) << qPrintable(e.Name);
        // The read-only bit is left out of the comparison, so a listing of kinds is not held to
        // it.
        const quint32 shown = faDirectory | faArchive | faHidden | faReparsePoint;
        EXPECT_EQ(e.Attr & shown, full->Attr & shown) << qPrintable(e.Name);
    }

    // One name: looked up directly, letter case ignored when the exact name is missing; masks filter.
    ASSERT_TRUE(ListFolder(folder, QStringLiteral("PLAIN.txt"), l));
    // One entry, although l held seven before: each listing replaces the earlier entries. The name
    // comes back as it is on disk, not as it was asked for.
    ASSERT_EQ(l.Entries.size(), 1u);
    EXPECT_EQ(l.Entries[0].Name, QStringLiteral("plain.txt"));
    ASSERT_TRUE(ListFolder(folder, QStringLiteral("*.TXT"), l));
    // These are plain.txt and ro.txt; toFile points at a text file but is matched by its own name.
    EXPECT_EQ(l.Entries.size(), 2u);

    TMySearchRec own;
    int code = 0;
    // This describes the folder itself rather than what is in it.
    ASSERT_TRUE(FindOwnEntry(folder + QStringLiteral("\\sub"), own, code));
    EXPECT_EQ(own.Name, QStringLiteral("sub"));
    EXPECT_EQ(own.Attr, faDirectory);
    EXPECT_FALSE(FindOwnEntry(folder + QStringLiteral("\\none"), own, code));
    // A missing entry gives the file code, while listing a missing folder gives the path code, as
    // the next test shows.
    EXPECT_EQ(code, kErrorFileNotFound);
}

TEST(FolderListing, FailuresGiveTheCodesTheScannerTests)
{
    TestDir dir;
    const QString folder = FromHostPath(dir.path());
    TFolderListing l;
    EXPECT_FALSE(ListFolder(folder + QStringLiteral("\\missing"), QStringLiteral("*.*"), l));
    EXPECT_EQ(l.Code, kErrorPathNotFound);
    // A letter without a drive answers just as a missing folder does.
    EXPECT_FALSE(ListFolder(QStringLiteral("Q:\\nowhere"), QStringLiteral("*.*"), l));
    EXPECT_EQ(l.Code, kErrorPathNotFound);
    // The superuser passes permission checks, so mode 0 would not lock the folder and the case
    // would fail.
    if (::geteuid() != 0) {
        QDir(dir.path()).mkdir(QStringLiteral("locked"));
        ASSERT_EQ(::chmod(QFile::encodeName(dir.file(QStringLiteral("locked"))).constData(), 0), 0);
        EXPECT_FALSE(ListFolder(folder + QStringLiteral("\\locked"), QStringLiteral("*.*"), l));
        EXPECT_EQ(l.Code, kErrorAccessDenied);
        ::chmod(QFile::encodeName(dir.file(QStringLiteral("locked"))).constData(), 0700);
    }
    // The expected codes are plain numbers, so the values themselves are held and not just the
    // names of constants. Several causes share a code: EIO and ENOMEDIUM both give 21, ESTALE and
    // ENOTCONN both give 64.
    struct {
        int err, code;
    } codes[] = {{ENOENT, 3}, {EACCES, 5}, {EIO, 21}, {ENOMEDIUM, 21}, {ENETUNREACH, 55}, {ESTALE, 64}, {ENOTCONN, 64}};
    for (const auto &c : codes)
        EXPECT_EQ(ListingCodeOfErrno(c.err), c.code) << c.err;
}
