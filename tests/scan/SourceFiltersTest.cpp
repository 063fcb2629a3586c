/*
 * Checks how a source scan accepts names, paths, sizes and dates, how it fingerprints its list of
 * files, and how it converts file times. The filter tests build a TFileFilters from its text
 * fields, let PrepareFilter parse it, and then put single values to the resulting TPreparedFilter,
 * with the current time handed in so that no result depends on the clock. The hash test rebuilds
 * both digest chains in a python3 process, which must be installed, and compares the texts. The
 * converter test holds a cached conversion against the plain one.
 */
#include "foundation/text/DateTime.h"
#include "foundation/text/FormatSettings.h"
#include "foundation/text/QKError.h"
#include "platform/FolderListing.h"
#include "foundation/files/FileTimes.h"
#include "scan/FileTimeConverter.h"
#include "scan/ScanHash.h"
#include "scan/SourceFilters.h"

#include <QProcess>
#include "support/QtPrinters.h"
#include <gtest/gtest.h>

namespace {

// PrepareFilter writes into its last argument, so each call here starts from a new TPreparedFilter
// and nothing carries over from an earlier one. The global masks are fixed to *.glob, which is why
// "@" accepts x.glob in the mask table.
TPreparedFilter prepared(const TFileFilters &ff, const QString &root, bool remote)
{
    TPreparedFilter f;
    PrepareFilter(ff, root, remote, QStringLiteral("*.glob"), f);
    return f;
}

TFileFilters masks(const QString &m)
{
    TFileFilters ff;
    ff.Masks = m;
    return ff;
}

} // namespace

TEST(SourceFilters, MasksInBothModes)
{
    // The "-:" prefix inverts a list: b.doc matches neither *.txt nor <^report>, so the plain list
    // refuses it and the inverted one takes it. An empty list accepts the name with or without the
    // prefix. Case is ignored, and the dot in *.* is literal, so README fails.
    struct Case {
        const char *masks, *name;
        bool accepted;
    } cases[] = {
        {"", "README", true},
        {"-:", "README", true},
        {"*.txt;<^report>", "a.TXT", true},
        {"*.txt;<^report>", "Report 2.doc", true},
        {"*.txt;<^report>", "b.doc", false},
        {"-:*.txt;<^report>", "a.TXT", false},
        {"-:*.txt;<^report>", "Report 2.doc", false},
        {"-:*.txt;<^report>", "b.doc", true},
        {"*.*", "README", false},
        {"@", "x.glob", true},          // "@" stands for the global masks
        {"<([bad>", "([bad", false},    // an expression that does not compile matches nothing
        {"-:<([bad>", "([bad", true},
        {"Sub\\*.txt", "a.txt", false}, // the subject is the name alone
    };
    for (const Case &c : cases)
        for (bool remote : {false, true})
            EXPECT_EQ(PassesMaskTest(prepared(masks(QString::fromUtf8(c.masks)), QStringLiteral("C:\\Data"), remote),
                                     QString::fromUtf8(c.name)),
                      c.accepted)
                << c.masks << " / " << c.name << " remote=" << remote;
}

TEST(SourceFilters, ExclusionsBySubjectRelativeToTheRoot)
{
    TFileFilters ff;
    // The bar separates entries, but an escaped bar belongs to the expression, so this text gives
    // three entries and the last one matches "old|x". The 2: mask also hits Sub\Deep\b.tmp, while
    // 1:Temp hits only directly below the root and leaves Old\Temp alone.
    ff.ExcludedObjects = QStringLiteral("2:*.tmp|1:Temp|1:<^old\\|x>");
    const TPreparedFilter local = prepared(ff, QStringLiteral("C:\\Data"), false);
    EXPECT_EQ(local.Root, QStringLiteral("C:\\Data\\"));
    EXPECT_EQ(local.Excluded.size(), 3);
    struct Case {
        const char *path;
        // True means the object is kept; CheckExcludedObjects returns false for an excluded one.
        bool walked;
    } localCases[] = {
        {"C:\\Data\\a.tmp", false},         {"C:\\Data\\Sub\\Deep\\b.tmp", false}, {"C:\\Data\\Temp", false},
        {"C:\\Data\\Old\\Temp", true},      {"C:\\Data\\old|x", false},            {"C:\\Data\\keep.txt", true},
    };
    for (const auto &c : localCases)
        EXPECT_EQ(CheckExcludedObjects(local, QString::fromUtf8(c.path)), c.walked) << c.path;

    // A remote root loses its closing slash, whereas the local root gains a backslash. The bare
    // "/" is the edge case: /Temp must still come out as Temp relative to it.
    const TPreparedFilter remote = prepared(ff, QStringLiteral("/Backup/"), true);
    EXPECT_EQ(remote.Root, QStringLiteral("/Backup"));
    EXPECT_FALSE(CheckExcludedObjects(remote, QStringLiteral("/Backup/Temp")));
    EXPECT_TRUE(CheckExcludedObjects(remote, QStringLiteral("/Backup/Old/Temp")));
    const TPreparedFilter top = prepared(ff, QStringLiteral("/"), true);
    EXPECT_FALSE(CheckExcludedObjects(top, QStringLiteral("/Temp")));

    TFileFilters none;
    // This value switches subfolders off and must not be counted as an exclusion entry.
    none.ExcludedObjects = QStringLiteral("-1");
    const TPreparedFilter noSub = prepared(none, QStringLiteral("C:\\Data"), false);
    EXPECT_FALSE(noSub.SubfoldersAllowed);
    EXPECT_TRUE(noSub.Excluded.isEmpty());
}

TEST(SourceFilters, AttributesSizesAndDates)
{
    // One listed attribute that is set is enough for false; other bits, such as faDirectory here,
    // make no difference.
    EXPECT_FALSE(IsAttrUdovl(QStringLiteral("faHidden"), platform::faHidden | platform::faDirectory));
    EXPECT_TRUE(IsAttrUdovl(QStringLiteral("faHidden"), platform::faReadOnly));
    EXPECT_FALSE(IsAttrUdovl(QStringLiteral("faSysFile,faReadOnly"), platform::faReadOnly));

    TFileFilters ff;
    ff.Size = QStringLiteral("< 100 KB");
    TPreparedFilter f = prepared(ff, QStringLiteral("C:\\"), false);
    // 100 KB are 102400 bytes and the comparison is strict, so 102399 is the largest size that
    // passes.
    EXPECT_TRUE(PassesSizeTest(f, 102399));
    EXPECT_FALSE(PassesSizeTest(f, 102400));
    ff.Size = QStringLiteral("= 0 B");
    f = prepared(ff, QStringLiteral("C:\\"), false);
    EXPECT_TRUE(PassesSizeTest(f, 0));
    EXPECT_FALSE(PassesSizeTest(f, 1));
    ff.Size = QStringLiteral("<> 5 B");
    EXPECT_FALSE(PassesSizeTest(prepared(ff, QStringLiteral("C:\\"), false), 1)); // unknown operator
    ff.Size = QStringLiteral("< x MB");
    // The number is parsed while the filter is prepared, so a bad one throws before a file is
    // tested.
    EXPECT_THROW(prepared(ff, QStringLiteral("C:\\"), false), EConversionFailed);

    const TDateTime now = EncodeDateTime(2026, 3, 10, 12, 0, 0);
    TFileFilters age;
    age.Date = QStringLiteral("modif;age:< 7 D");
    f = prepared(age, QStringLiteral("C:\\"), false);
    // Dates count in days, hence the division by 24. Seven days are 168 hours: 167 is below the
    // limit, exactly 168 is not.
    EXPECT_TRUE(PassesDateTest(f, now - 167.0 / 24, now));
    EXPECT_FALSE(PassesDateTest(f, now - 168.0 / 24, now));
    age.Date = QStringLiteral("modif;age:>= 3 H");
    f = prepared(age, QStringLiteral("C:\\"), false);
    EXPECT_FALSE(PassesDateTest(f, now - 2.99 / 24, now));
    EXPECT_TRUE(PassesDateTest(f, now + 3.0 / 24, now)); // the difference counts either way

    TFileFilters date;
    date.Date = QStringLiteral("create;date:>= 46000");
    f = prepared(date, QStringLiteral("C:\\"), false);
    EXPECT_FALSE(f.DateModif);
    // The fraction is the time of day. 46000.9 still belongs to day 46000, and 45999.9 must not be
    // rounded up to it.
    EXPECT_TRUE(PassesDateTest(f, 46000.9, now));
    EXPECT_FALSE(PassesDateTest(f, 45999.9, now));
    // A date number that is no integer keeps the threshold of the filter before.
    date.Date = QStringLiteral("create;date:>= 46000.5");
    // Called directly instead of through prepared(), because the kept threshold shows only when f
    // still holds the previous filter.
    PrepareFilter(date, QStringLiteral("C:\\"), false, QString(), f);
    EXPECT_EQ(f.DateThreshold, 46000);

    // The remote twin tests its one listing date whatever the flag says; a huge age accepts nothing.
    EXPECT_TRUE(RemoteFileAccepted(prepared(date, QStringLiteral("/"), true), QStringLiteral("a"), 1, 46001, QString(), now));
    age.Date = QStringLiteral("modif;age:> 1 H");
    // A date of -1e9 lies about a billion days back, some 24 billion hours, more than a 32-bit
    // integer can hold.
    EXPECT_FALSE(RemoteFileAccepted(prepared(age, QStringLiteral("/"), true), QStringLiteral("a"), 1, -1e9, QString(), now));
    const TSourceFile e = MakeRemoteSourceFile(QStringLiteral("a"), 7, 46001, QStringLiteral("rw-"), 3, 2);
    EXPECT_TRUE(e.IsEndNode && e.IsFile && e.IsPassed && !e.IsGot);
    EXPECT_EQ(e.ix_link_SD, 2);
    EXPECT_EQ(e.Permissions, QStringLiteral("rw-"));
    EXPECT_EQ(e.CreationDate, 46001);
}

TEST(ScanHash, DateTextAndBothChainsEqualAnIndependentMd5Chain)
{
    EXPECT_EQ(HashDateText(45123.5), QStringLiteral("45123.5"));
    EXPECT_EQ(HashDateText(45123), QStringLiteral("45123"));
    TFormatSettings comma = SystemFormatSettings();
    comma.DecimalSeparator = QLatin1Char(',');
    SetSystemFormatSettings(comma);
    EXPECT_EQ(HashDateText(45123.25), QStringLiteral("45123,25"));
    // The separator is global state. It must be reset before the hashes below, since the Python
    // side writes its dates with a point.
    ResetSystemFormatSettings();

    PMassSourceFiles files(4);
    files[0].SourcePath = QStringLiteral("C:\\Data");
    files[0].Parent_ix = -1;
    files[1] = {QStringLiteral("a.txt"), {}, QStringLiteral("[0]"), {}, 0, 10, 45123.5, 0, 0, 32};
    files[1].IsEndNode = files[1].IsFile = true;
    files[2] = {QStringLiteral("Sub"), {}, {}, {}, 0, 0, 45000, 0, 0, 16};
    files[2].IsEndNode = true; // an empty folder left as a leaf
    files[3] = {QStringLiteral("b.bin"), {}, QStringLiteral("[1]"), {}, 0, 1234567890123, 45200.125, 0, 0, 33};
    files[3].IsEndNode = files[3].IsFile = true;
    // The entries refer to these texts as "[0]" and "[1]". The local hash puts in the text itself,
    // the remote hash takes the reference as it stands.
    const QStringList acl{QStringLiteral("u::rw-,g::r--,o::---"), QStringLiteral("u::r--,g::---,o::---")};

    // Each step hashes the previous digest together with the entry's own, so order matters. The
    // local chain adds path, attributes and access text; the remote one uses only date, size and
    // reference. The root entry is no end node and is left out of both.
    const QString script = QStringLiteral(
        "import hashlib\n"
        "m=lambda s: hashlib.md5(s.encode()).hexdigest().upper()\n"
        "h=''\n"
        "for p,d,s,a,acl in [('C:\\\\Data\\\\a.txt','45123.5','10','32','u::rw-,g::r--,o::---'),"
        "('C:\\\\Data\\\\Sub','45000','0','16',''),('C:\\\\Data\\\\b.bin','45200.125','1234567890123','33','u::r--,g::---,o::---')]:\n"
        "  h=m(h+m(p+d+s)+a+acl)\n"
        "r=''\n"
        "for d,s,p in [('45123.5','10','[0]'),('45000','0',''),('45200.125','1234567890123','[1]')]:\n"
        "  r=m(r+m(d+s+p))\n"
        "print(h+' '+r)\n");
    QProcess py;
    py.start(QStringLiteral("python3"), {QStringLiteral("-c"), script});
    ASSERT_TRUE(py.waitForFinished(20000));
    const QStringList expected = QString::fromUtf8(py.readAllStandardOutput()).trimmed().split(QLatin1Char(' '));
    // Stops the test here, as the lines below index both digests.
    ASSERT_EQ(expected.size(), 2);
    EXPECT_EQ(LocalScanHash(files, &acl), expected[0]);
    EXPECT_EQ(RemoteScanHash(files), expected[1]);

    // Access lists count locally only; a list without end nodes hashes to nothing.
    QStringList changed = acl;
    changed[1] = QStringLiteral("u::rw-,g::---,o::---");
    EXPECT_NE(LocalScanHash(files, &changed), expected[0]);
    PMassSourceFiles roots(1);
    EXPECT_EQ(LocalScanHash(roots, nullptr), QString());
    EXPECT_EQ(RemoteScanHash(roots), QString());
}

TEST(FileTimeConverter, GivesTheSameBitsAsTheZoneLookupForEachTime)
{
    // One converter serves the whole loop, so an offset cached for one time is there when the next
    // is converted.
    TFileTimeConverter convert;
    const qint64 s = 1000000000;
    // Past and future, before 1970, the year's zone changes, and neighbours that reuse the cached offset.
    for (qint64 seconds : {qint64(0), qint64(-1), qint64(-86400) * 365 * 80 - 7, qint64(1679792400), qint64(1679792399),
                           qint64(1698541200), qint64(1698537600), qint64(1700000000), qint64(1700000001),
                           qint64(4102444800), qint64(1711846800), qint64(1711846799)})
        for (qint64 extraNs : {qint64(0), qint64(999999999), qint64(123456789)}) {
            // The extra part is added to negative seconds too: -1 s plus 999999999 ns is -1 ns,
            // just before 1970.
            const qint64 ns = seconds * s + extraNs;
            EXPECT_EQ(convert(ns), FileTime_to_DateTime(ns)) << seconds;
        }
}
