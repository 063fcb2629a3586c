/*
 * Checks how FTP directory listings become TNetRec entries. Raw bytes are split into lines by
 * DecodeListingLines, or piecewise by FTPListingLineReader. The lines then go to the Unix, MLSD or
 * MS-DOS parser, and ChooseListingStyle picks among these styles. The Unix and MLSD parsers also
 * take a current time, a folder path and a link probe, so the tests pass a fixed time and a probe
 * that records its questions. Server listings come from fixture files, edge cases from lines
 * written in the tests.
 */
#include "catalogue/stores/IniFile.h"
#include "remote/FTPListParsers.h"
#include "remote/FTPSend.h"

#include <QFile>
#include <QStringDecoder>
#include <gtest/gtest.h>

namespace {

std::string parseStr(const QString &s) { return s.toStdString(); }

// The open check is an EXPECT because an ASSERT cannot be used in a function that returns a value.
// If the file does not open, the result is an empty list, which the callers' size checks then
// report as well.
QStringList listingFixture(const char *name)
{
    QFile f(QStringLiteral(VARNOK_REMOTE_TEST_DIR "/listings/") + QString::fromLatin1(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return DecodeListingLines(f.readAll());
}

struct ExpectedEntry {
    const char *name; // UTF-8
    // 1 is a folder, 2 a file, 3 a link the probe did not confirm as a file, 4 a link it did
    // confirm, and 255 an MS-DOS entry whose size word is no number.
    int type;
    qint64 size;
    TDateTime date;
    const char *permission;
};

// Compares by position, so expected must be in the order the parser returns. The size check comes
// first and leaves the helper on a mismatch, which keeps files[i] within range.
void expectEntries(const QList<TNetRec> &files, const std::vector<ExpectedEntry> &expected)
{
    ASSERT_EQ(size_t(files.size()), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(parseStr(files[i].Objectname), expected[i].name);
        EXPECT_EQ(files[i].ObjectType, expected[i].type);
        EXPECT_EQ(files[i].Size, expected[i].size);
        EXPECT_NEAR(files[i].Modified_date, expected[i].date, 1e-6);
        EXPECT_EQ(parseStr(files[i].Permission), expected[i].permission);
        EXPECT_FALSE(files[i].OriginalLine.isEmpty());
    }
}

// The link probe: which paths answer "SIZE".
FTPLinkProbe probeFiles(QStringList *asked, const QStringList &files)
{
    // The probe notes the path before it answers, so refused paths are recorded too. It keeps a
    // pointer to asked, which must outlive it, but its own copy of files, so callers may pass a
    // temporary list.
    return [asked, files](const QString &path) {
        *asked << path;
        return files.contains(path);
    };
}

// Fixed, so that the years worked out for dates without one do not depend on the clock. It lies
// early in January so that December dates fall in the year before.
const TDateTime kNow = EncodeDateTime(2027, 1, 10, 12, 0);

} // namespace

TEST(FTPListParsers, VsftpdListingWithLinksBlanksAndForeignBytes)
{
    const QStringList lines = listingFixture("vsftpd_list.txt");
    // Eight lines give the eight entries expected below, so this listing has no line that the
    // parser drops.
    ASSERT_EQ(lines.size(), 8);
    QStringList asked;
    const QList<TNetRec> files = ParseUnixListing(lines, kNow, QStringLiteral("/pub"),
                                                  probeFiles(&asked, {QStringLiteral("/pub/filelink")}));
    // A name that is not UTF-8 makes the whole listing read in the ANSI code page.
    const QString cafe = QStringDecoder(IniAnsiCodePage().toLatin1().constData()).decode(QByteArray("caf\xe9.txt"));
    // This name is expected as its UTF-8 bytes read in the ANSI code page, not as written here,
    // because the other name switches the whole listing.
    const QString uni = QStringDecoder(IniAnsiCodePage().toLatin1().constData()).decode(QByteArray("ünï.txt"));
    const TDateTime dec17 = EncodeDateTime(2026, 12, 17, 8, 59), may6 = EncodeDateTime(2019, 5, 6);
    // ExpectedEntry holds bare pointers, so these arrays must live until expectEntries returns.
    const QByteArray cafeUtf8 = cafe.toUtf8(), uniUtf8 = uni.toUtf8();
    expectEntries(files, {{"  lead.txt", 2, 1, dec17, "644"},
                          {"broken", 3, 12, may6, "777"},
                          {cafeUtf8.constData(), 2, 3, dec17, "644"},
                          {"dirlink", 3, 3, may6, "777"},
                          {"filelink", 4, 15, may6, "777"},
                          {"sub", 1, 4096, may6, "755"},
                          {"two  blanks.txt", 2, 2, may6, "644"},
                          {uniUtf8.constData(), 2, 7, dec17, "644"}});
    // Only links are probed.
    EXPECT_EQ(parseStr(asked.join('|')), "/pub/broken|/pub/dirlink|/pub/filelink");
}

TEST(FTPListParsers, UnixBrokenAndBadLines)
{
    const QList<TNetRec> files =
        ParseUnixListing(listingFixture("unix_broken.txt"), kNow, QStringLiteral("/"), FTPLinkProbe());
    // An entry broken over several lines is put together again, and lines that make no entry are
    // left out. All the entries here are plain files, so the empty probe passed above is enough.
    expectEntries(files, {{"first.txt", 2, 5, EncodeDateTime(2020, 1, 2), "644"},
                          {"joined.txt", 2, 7, EncodeDateTime(2021, 3, 4), "644"},
                          {"rejoined.txt", 2, 8, EncodeDateTime(2021, 3, 5), "644"},
                          {"long name.txt", 2, 9, EncodeDateTime(2021, 4, 5), "644"},
                          {"after.txt", 2, 10, EncodeDateTime(2021, 4, 6), "644"}});
    // The raw line is the line as received, not the joined text.
    EXPECT_EQ(parseStr(files[1].OriginalLine), "-rw-r--r--");
}

// A date with a time carries no year. It gets the year of kNow unless its day is after today, and
// then the year before: Jan 11 0:05 is only about twelve hours ahead of kNow but becomes 2026. A
// date with a year is taken as it stands, at midnight.
TEST(FTPListParsers, UnixTimeMeansThisYearUnlessStillAhead)
{
    struct Case {
        const char *dateWords;
        TDateTime expected;
    } cases[] = {
        {"Dec 17 08:59", EncodeDateTime(2026, 12, 17, 8, 59)},
        {"Jan 10 23:30", EncodeDateTime(2027, 1, 10, 23, 30)}, // today, later than now: still this year
        {"Jan 11 0:05", EncodeDateTime(2026, 1, 11, 0, 5)},
        {"Feb  3  1999", EncodeDateTime(1999, 2, 3)},
    };
    for (const Case &c : cases) {
        const QString line = QStringLiteral("-rw-r--r-- 1 u g 1 %1 f").arg(QString::fromLatin1(c.dateWords));
        const QList<TNetRec> files = ParseUnixListing({line}, kNow, QStringLiteral("/"), FTPLinkProbe());
        // Must stay an ASSERT, since files[0] is read next.
        ASSERT_EQ(files.size(), 1) << c.dateWords;
        EXPECT_NEAR(files[0].Modified_date, c.expected, 1e-6) << c.dateWords;
    }
}

TEST(FTPListParsers, PyftpdlibMlsdAndList)
{
    QStringList asked;
    const QStringList mlsd = listingFixture("pyftpd_mlsd.txt");
    // The probe would confirm no path, but asked must stay empty: the type in these MLSD lines
    // already settles each entry.
    const QList<TNetRec> files = ParseMlsdListing(mlsd, kNow, QStringLiteral("/d"), probeFiles(&asked, {}));
    ASSERT_EQ(files.size(), 7);
    EXPECT_EQ(parseStr(files[0].Objectname), "dirlink"); // the server lists a link as what it leads to
    EXPECT_EQ(files[0].ObjectType, 1);
    EXPECT_EQ(files[0].Size, 0);
    EXPECT_EQ(parseStr(files[0].Permission), "eldfmmtcp");
    // Only one blank separates the facts from the name, so further blanks belong to the name.
    EXPECT_EQ(parseStr(files[2].Objectname), "  lead.txt");
    EXPECT_EQ(files[2].Size, 1);
    EXPECT_NEAR(files[6].Modified_date, EncodeDateTime(2019, 5, 6, 7, 8), 1e-6);
    EXPECT_TRUE(asked.isEmpty());
    // The LIST form does show links as links, so here the probe decides and filelink becomes type
    // 4.
    const QList<TNetRec> listed = ParseUnixListing(listingFixture("pyftpd_list.txt"), kNow, QStringLiteral("/d"),
                                                   probeFiles(&asked, {QStringLiteral("/d/filelink")}));
    ASSERT_EQ(listed.size(), 8);
    EXPECT_EQ(listed[4].ObjectType, 4);
}

// Nine lines leave four entries. The cdir and pdir lines, the date of 30 February, the size that
// is no number and the unknown slink type are dropped. Fact names and type values match in either
// case.
TEST(FTPListParsers, MlsdFactsAndNames)
{
    QStringList asked;
    const QStringList lines = {
        QStringLiteral("type=cdir;modify=20200101000000; ."),
        QStringLiteral("type=pdir; .."),
        QStringLiteral("Type=File;Size=12;Modify=20200102030405;UNIX.mode=0640;perm=r; Mixed Case; x.TXT"),
        QStringLiteral("type=file;size=3; no-date"),
        QStringLiteral("type=file;size=3;modify=20200230000000; impossible"),
        QStringLiteral("type=file;size=big;modify=20200101000000; badsize"),
        QStringLiteral("type=OS.unix=symlink;modify=20200101000000; l1"),
        QStringLiteral("type=os.unix=symlink;size=4;modify=20200101000000; l2"),
        QStringLiteral("type=os.unix=slink:/x;modify=20200101000000; other"),
    };
    const QList<TNetRec> files = ParseMlsdListing(lines, kNow, QStringLiteral("/f"),
                                                  probeFiles(&asked, {QStringLiteral("/f/l2")}));
    ASSERT_EQ(files.size(), 4);
    EXPECT_EQ(parseStr(files[0].Objectname), "Mixed Case; x.TXT"); // the name as received
    EXPECT_EQ(files[0].ObjectType, 2);
    EXPECT_EQ(files[0].Size, 12);
    // UNIX.mode is preferred to perm and keeps its leading zero.
    EXPECT_EQ(parseStr(files[0].Permission), "0640");
    EXPECT_NEAR(files[0].Modified_date, EncodeDateTime(2020, 1, 2, 3, 4, 5), 1e-6);
    // A missing modify fact gives the current time, whereas an impossible one drops the line.
    EXPECT_NEAR(files[1].Modified_date, kNow, 1e-6);
    EXPECT_EQ(files[2].ObjectType, 3);
    EXPECT_EQ(files[3].ObjectType, 4);
    EXPECT_EQ(files[3].Size, 4);
}

// Dates are month first. Year 49 means 2049 and 51 means 1951; 12:05AM is 0:05 and 01:00PM is
// 13:00, while a time without a suffix is on the 24-hour clock. Comma and dot in a size only group
// digits, so 1,024 and 1.024 are both 1024. Lines with an impossible or unreadable date, the name
// "." or no name are dropped.
TEST(FTPListParsers, MsDosLines)
{
    const QStringList lines = {
        QStringLiteral("01-02-21  10:30PM       <DIR>          Folder One"),
        QStringLiteral("12-31-49  12:05AM             1,024 a  b.txt"),
        QStringLiteral("03/04/1951  09:00          1.024 c.txt"),
        QStringLiteral("05-06-51  01:00PM       Directory x"),
        QStringLiteral("02-30-21  10:00AM  5 impossible.txt"),
        QStringLiteral("07-08-22  11:11AM  n/a odd"),
        QStringLiteral("09-09-99  10:00  <DIR> ."),
        QStringLiteral("09-09-99  10:00"),
        QStringLiteral("xx-09-99  10:00  5 baddate"),
    };
    const QList<TNetRec> files = ParseMsDosListing(lines);
    expectEntries(files, {{"Folder One", 1, 0, EncodeDateTime(2021, 1, 2, 22, 30), ""},
                          {"a  b.txt", 2, 1024, EncodeDateTime(2049, 12, 31, 0, 5), ""},
                          {"c.txt", 2, 1024, EncodeDateTime(1951, 3, 4, 9, 0), ""},
                          {"x", 1, 0, EncodeDateTime(1951, 5, 6, 13, 0), ""},
                          {"odd", 255, 0, EncodeDateTime(2022, 7, 8, 11, 11), ""}});
}

TEST(FTPListParsers, StyleChoiceAndPermissions)
{
    const QStringList unix = {QStringLiteral("-rw-r--r-- 1 u g 1 Jan 01 2020 f")};
    const QStringList dos = {QStringLiteral("01-02-21  10:30PM  <DIR> d")};
    // MLST among the features outweighs the sample lines, which are MS-DOS ones here. Without it
    // the lines decide, and no lines at all mean Unix.
    EXPECT_EQ(ChooseListingStyle(QStringLiteral("211-Features:\r\n MLST type*;\r\n211 End"), dos), FTPListingStyle::Mlsd);
    EXPECT_EQ(ChooseListingStyle(QString(), dos), FTPListingStyle::MsDos);
    EXPECT_EQ(ChooseListingStyle(QString(), unix), FTPListingStyle::Unix);
    EXPECT_EQ(ChooseListingStyle(QString(), {}), FTPListingStyle::Unix);
    EXPECT_EQ(parseStr(Convert_PermissionToDec(QStringLiteral("drwxr-xr-x"))), "755");
    // Only r, w and x count, as 4, 2 and 1. The letters s, S and T add nothing, so rws gives 6,
    // r-S gives 4 and --T gives 0. The next text lacks the leading type character and gives an
    // empty result.
    EXPECT_EQ(parseStr(Convert_PermissionToDec(QStringLiteral("-rwsr-S--T"))), "640");
    EXPECT_EQ(parseStr(Convert_PermissionToDec(QStringLiteral("rwxr-xr-x"))), "");
}

// CR LF, a lone CR and a lone LF each end one line. In "a\r\r\n" the first CR ends "a" and the CR
// LF ends an empty line.
TEST(FTPListingLines, EveryLineEndSplitsAndOneFinalEndIsDropped)
{
    const struct {
        QByteArray bytes;
        QStringList lines;
    } cases[] = {
        {"", {}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\nb", {"a", "b"}},
        {"a\rb\r\n\r\nc", {"a", "b", "", "c"}},
        {"\n\n", {"", ""}},
        {"a\n\r\n", {"a", ""}},
        {"a\r\r\n", {"a", ""}},
        {"\xD1\x84\xD0\xB0\xD0\xB9\xD0\xBB\r\n", {QStringLiteral("файл")}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DecodeListingLines(c.bytes), c.lines) << c.bytes.toStdString();
}

TEST(FTPListingLines, ReadAsTheBytesArriveTheLinesAreThoseOfTheWhole)
{
    // Read breaks inside a CR LF, a UTF-8 sequence and a line; byte order marks
    // at the start (dropped) and at a later line's start (kept); no final line end.
    const QByteArray cases[] = {
        "a\r\nb\r\n",
        "a\rb\r\n\r\nc",
        "\n\r\n\r",
        "a\r\r\n",
        "\xEF\xBB\xBF"
        "first\r\n\xEF\xBB\xBFsecond\r\n\xD1\x84\xD0\xB0\r\n\xD0\xB9",
    };
    // Feeds the bytes one at a time, ignoring cut, or in two pieces split at cut. Returns the
    // lines delivered and whether the reader still took everything for UTF-8.
    const auto readWithBreak = [](const QByteArray &bytes, qsizetype cut, bool bytewise) {
        QStringList lines;
        FTPListingLineReader reader([&lines](const QString &line) { lines << line; });
        if (bytewise) {
            for (const char c : bytes)
                reader.Read(&c, 1);
        } else {
            reader.Read(bytes.constData(), cut);
            reader.Read(bytes.constData() + cut, bytes.size() - cut);
        }
        // Needed before the lines are compared: some cases have no final line end, and a cut-off
        // UTF-8 sequence shows only once the input is known to be over.
        reader.Finish();
        EXPECT_EQ(reader.Bytes(), bytes);
        return std::make_pair(lines, reader.Utf8());
    };
    for (const QByteArray &bytes : cases) {
        const QStringList whole = DecodeListingLines(bytes);
        EXPECT_EQ(readWithBreak(bytes, 0, true), std::make_pair(whole, true)) << bytes.toStdString();
        // Each cut leaves both pieces non-empty. For "a\r\nb\r\n" a cut of 2 falls between CR and
        // LF, which must not produce an extra empty line.
        for (qsizetype cut = 1; cut < bytes.size(); ++cut)
            EXPECT_EQ(readWithBreak(bytes, cut, false), std::make_pair(whole, true)) << bytes.toStdString() << cut;
    }
    // Bytes that are not UTF-8, early or in the unfinished last line: the whole is read again.
    for (const QByteArray bytes : {QByteArray("caf\xE9\r\nok\r\n"), QByteArray("ok\r\ncaf\xE9"), QByteArray("ok\r\n\xD0")})
        EXPECT_FALSE(readWithBreak(bytes, 3, false).second) << bytes.toStdString();
}
