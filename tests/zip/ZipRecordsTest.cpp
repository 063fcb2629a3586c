// Headers, end records, names, dates and the entry list, from crafted bytes
// and from archives made by zip.
#include "ZipTestSupport.h"
#include "platform/DriveTable.h"
#include "zip/SortedZip.h"
#include "zip/ZipErrors.h"
#include "zip/ZipStreams.h"

#include <QFile>
#include <gtest/gtest.h>
#include <memory>

namespace {

// A central header with the given name bytes and extra field.
QByteArray centralHeader(const QByteArray &name, const QByteArray &extra, quint16 flags = 0, quint16 madeBy = 0x0314,
                         quint32 csize = 10, quint32 usize = 20, quint32 offset = 0, quint16 method = 8)
{
    // The fixed fields are appended in the order they have on disk and come to 46 bytes, followed
    // by name and extra. Both lengths are taken from the arguments, so they match the bytes
    // supplied unless a test cuts the result afterwards. The entry comment length stays 0.
    QByteArray b;
    PutLE32(b, 0x02014B50);
    PutLE16(b, madeBy);
    PutLE16(b, 20);
    PutLE16(b, flags);
    PutLE16(b, method);
    PutLE32(b, 0x5A2C6000); // 2025-01-12 12:00:00
    PutLE32(b, 0x12345678);
    PutLE32(b, csize);
    PutLE32(b, usize);
    PutLE16(b, quint16(name.size()));
    PutLE16(b, quint16(extra.size()));
    PutLE16(b, 0);
    PutLE16(b, 0);
    PutLE16(b, 0);
    PutLE32(b, 0x20);
    PutLE32(b, offset);
    return b + name + extra;
}

QByteArray block(quint16 tag, const QByteArray &data)
{
    // The length written is that of data alone, without the 4 bytes of tag and length. A reader
    // therefore steps 4 + data.size() bytes to reach the next block.
    QByteArray b;
    PutLE16(b, tag);
    PutLE16(b, quint16(data.size()));
    return b + data;
}

TZipHeaderInfo readCentral(const QByteArray &bytes, bool expectOk = true)
{
    TMemoryStream s(bytes);
    TZipHeaderInfo h;
    // EXPECT is used because ASSERT needs a function returning void. A wrong result is recorded as
    // a failure and the header is still returned to the test.
    EXPECT_EQ(h.ReadCentralFromStream(s), expectOk);
    return h;
}

QByteArray endRecord(quint16 entries, quint32 size, quint32 offset, const QByteArray &comment = {})
{
    // A record for one part: both part numbers are 0 and both entry counts are equal. It takes 22
    // bytes before the comment, a size the search tests below count on.
    QByteArray b;
    PutLE32(b, 0x06054B50);
    PutLE16(b, 0);
    PutLE16(b, 0);
    PutLE16(b, entries);
    PutLE16(b, entries);
    PutLE32(b, size);
    PutLE32(b, offset);
    PutLE16(b, quint16(comment.size()));
    return b + comment;
}

} // namespace

TEST(ZipRecords, Zip64SizeAndTheBlocksAfterIt)
{
    // ZIP64 block declares 16 bytes but supplies only the compressed size
    QByteArray z64;
    PutLE64(z64, 0x123456789ULL);
    PutLE64(z64, 0xDEADBEEFULL); // not asked for: the uncompressed size is in the header
    QByteArray unicode("\x01", 1);
    PutLE32(unicode, 0xBADBAD); // name CRC does not match the header name
    unicode += QString::fromUtf8("папка/файл.txt").toUtf8();
    QByteArray aes;
    // Seven bytes: version 2, the letters AE, strength 3 and the real method 8. The strength is
    // expected back as esAES256, and the 8 has to replace the 99 passed as the header's method.
    PutLE16(aes, 2);
    aes += "AE";
    aes += char(3);
    PutLE16(aes, 8);
    // The Unicode name and the AES data stand last, so they are found only if the walk advances by
    // each declared length, here 4 + 16 bytes for the first block and 4 + 32 for the second.
    const QByteArray extra = block(0x0001, z64) + block(0x000A, QByteArray(32, 0)) + block(0x7075, unicode) + block(0x9901, aes);
    const TZipHeaderInfo h = readCentral(centralHeader("x/old.txt", extra, 1, 0x0314, 0xFFFFFFFF, 20, 0, 99));
    EXPECT_EQ(h.CompressedSize(), 0x123456789ULL);
    EXPECT_EQ(h.UncompressedSize(), 20u);
    EXPECT_FALSE(h.LacksZip64Value());
    // The name from the Unicode block replaces x/old.txt although its stored CRC does not fit that
    // name. It is split after the last separator, and directory keeps that separator as a
    // backslash.
    EXPECT_EQ(h.directory, QString::fromUtf8("папка\\"));
    EXPECT_EQ(h.filename, QString::fromUtf8("файл.txt"));
    ASSERT_TRUE(h.unicodePath);
    EXPECT_EQ(h.unicodePath->nameCrc, 0xBADBADu);
    EXPECT_EQ(h.compression_method, 8);
    EXPECT_EQ(h.EncryptionStrength, esAES256);
    EXPECT_TRUE(h.IsEncrypted());
    EXPECT_EQ(h.extra_field_length, extra.size());

    // a header that leaves a value to a ZIP64 field it lacks is recognisable
    const TZipHeaderInfo lacking = readCentral(centralHeader("a", {}, 0, 0x0314, 10, 20, 0xFFFFFFFF));
    // The offset is 0xFFFFFFFF and there is no extra field to supply the real one. In the first
    // header the compressed size was all ones too, but its ZIP64 block held the value.
    EXPECT_TRUE(lacking.LacksZip64Value());
    // method 99 without an AES field: no strength, method 0
    const TZipHeaderInfo bare = readCentral(centralHeader("a", {}, 1, 0x0314, 10, 20, 0, 99));
    EXPECT_EQ(bare.EncryptionStrength, esPKStandard);
    EXPECT_EQ(bare.compression_method, 0);
    // a block running past the field ends the walk without harm
    const TZipHeaderInfo cut = readCentral(centralHeader("a", block(0x9901, aes).left(8), 0));
    // The block declares 7 data bytes, but left(8) keeps only its 4-byte head and 4 of them. The
    // header itself still reads successfully; only the AES data is left unset.
    EXPECT_FALSE(cut.aes);
}

TEST(ZipRecords, NameDecoding)
{
    const QByteArray cp866("\x8f\xe0\xa8\xa2\xa5\xe2.txt"); // "Привет.txt" in CP866
    const QByteArray utf8 = QString::fromUtf8("Привет.txt").toUtf8();
    // The expected text is what fromUtf8 makes of these bytes: C9 has no continuation byte and
    // becomes a replacement character, CD BB reads as the single character U+037B, and .txt stays
    // as it is.
    const QByteArray boxes("\xc9\xcd\xbb.txt"); // CP866 frame characters: no ANSI form
    // The high byte of madeBy names the host system: 0x00 FAT, 0x03 Unix, 0x0B NTFS. Flag 0x0800
    // declares the name to be UTF-8. The cases vary these and the convert mode, because together
    // they decide how the same bytes are read.
    struct Case {
        QByteArray bytes;
        quint16 flags;
        quint16 madeBy;
        TOEMConvert convert;
        QString expected;
    } cases[] = {
        {cp866, 0, 0x0014, oemFlexible, QString::fromUtf8("Привет.txt")},
        {utf8, 0x0800, 0x0014, oemFlexible, QString::fromUtf8("Привет.txt")},
        {utf8, 0, 0x0B14, oemFlexible, QString::fromUtf8("Привет.txt")},
        {utf8, 0, 0x0014, oemNever, QString::fromUtf8("Привет.txt")},
        {utf8, 0, 0x0314, oemFlexible, QString::fromUtf8("Привет.txt")}, // UTF-8 without the flag: no ANSI round trip
        {boxes, 0, 0x0014, oemFlexible, QString::fromUtf8(boxes)},
        {"dir/sub/plain.txt", 0, 0x0014, oemFlexible, QStringLiteral("dir\\sub\\plain.txt")},
    };
    for (const Case &c : cases) {
        QByteArray bytes = centralHeader(c.bytes, {}, c.flags, c.madeBy);
        TMemoryStream s(bytes);
        TZipHeaderInfo h;
        // The mode has to be in place before the header is read, so this loop cannot use
        // readCentral, which creates its own header with the default mode.
        h.OEMConvert = c.convert;
        ASSERT_TRUE(h.ReadCentralFromStream(s));
        EXPECT_EQ(h.FullName(), c.expected) << c.bytes.toHex().constData();
    }
}

TEST(ZipRecords, HeaderReadersFailAndStayPut)
{
    // The name has 8 bytes. The cases leave 40 of the 46 fixed bytes, overwrite the PK of the
    // signature, or keep only 3 bytes of the name.
    const QByteArray good = centralHeader("name.txt", block(0x000A, QByteArray(8, 0)));
    struct Case {
        const char *why;
        QByteArray bytes;
    } cases[] = {
        {"short header", good.left(40)},
        {"wrong signature", QByteArray("XX") + good.mid(2)},
        {"name cut", good.left(kCentralHeaderSize + 3)},
    };
    for (const Case &c : cases) {
        // Five leading bytes make the start position differ from 0, so a reader that rewinds to
        // the beginning of the stream instead of to where it started is caught.
        QByteArray bytes = QByteArray(5, 'z') + c.bytes;
        TMemoryStream s(bytes);
        s.Seek(5, soBeginning);
        TZipHeaderInfo h;
        EXPECT_FALSE(h.ReadCentralFromStream(s)) << c.why;
        EXPECT_EQ(s.Position(), 5) << c.why;
        // The local reader gets the same bytes, none of which begin with a local signature, and
        // must leave the position alone as well.
        EXPECT_FALSE(h.ReadLocalFromStream(s)) << c.why;
        EXPECT_EQ(s.Position(), 5) << c.why;
    }
    TMemoryStream s(good + "rest");
    TZipHeaderInfo h;
    ASSERT_TRUE(h.ReadCentralFromStream(s));
    // The extra field lies ahead of the position even after a successful read. A caller that wants
    // the next header must skip the extra field and the comment itself, as ReadDirectory does.
    EXPECT_EQ(s.Position(), kCentralHeaderSize + 8); // just after the name
    EXPECT_EQ(h.centralExtraPosition, kCentralHeaderSize + 8);
}

// A header cut by the end of a part continues in the next part.
TEST(ZipRecords, CentralHeaderAcrossParts)
{
    const QByteArray bytes = centralHeader("dir/file.txt", {});
    // The header is 46 + 12 = 58 bytes long. Cutting at 17 leaves just the first of the four CRC
    // bytes in this part, so a single field has to be joined from both streams.
    TMemoryStream first(bytes.left(17));
    first.Seek(0, soBeginning);
    TMemoryStream second(bytes.mid(17));
    TZipHeaderInfo h;
    // The callback supplies the stream to continue in. It returns the address of a local object,
    // so the reader must not delete what it gets.
    ASSERT_TRUE(h.ReadCentralFromStream(first, [&]() -> TStream * { return &second; }));
    EXPECT_EQ(h.FullName(), QStringLiteral("dir\\file.txt"));
    EXPECT_EQ(second.Position(), second.GetSize());
}

TEST(ZipRecords, EndRecordSearch)
{
    TEndCentral end;
    TMemoryStream empty;
    // An empty stream counts as an archive without entries, not as an error. Lengths 1 and 21 are
    // refused, being shorter than the 22-byte record.
    EXPECT_TRUE(end.ReadFromStream(empty));
    EXPECT_EQ(end.TotalEntries(), 0u);
    for (int n : {1, 21}) {
        TMemoryStream s(QByteArray(n, 'x'));
        EXPECT_FALSE(end.ReadFromStream(s)) << n;
    }
    // two end records in the tail: the one nearer the end wins
    const QByteArray older = endRecord(1, 46, 0);
    const QByteArray newer = endRecord(2, 92, 0, QByteArray(200, 'c'));
    // The total is exactly 65557 bytes, 22 for a record plus 65535 for the longest comment. The
    // older record starts at 65213 and the newer one at 65335, so both lie within reach of the
    // search.
    TMemoryStream two(QByteArray(65557 - older.size() - newer.size() - 100, 'a') + older + QByteArray(100, 'b') + newer);
    ASSERT_TRUE(end.ReadFromStream(two));
    EXPECT_EQ(end.TotalEntries(), 2u);
    EXPECT_EQ(end.ZipCommentPos, two.GetSize() - 200);
    // Finding the record gives only the position of the comment; its bytes are fetched by this
    // separate call on the same stream.
    end.ReadComment(two);
    EXPECT_EQ(end.ZipComment, QByteArray(200, 'c'));
    // a record whose comment is longer than the search span is out of reach
    TMemoryStream far(endRecord(1, 46, 0) + QByteArray(65536, 'x'));
    // The stream has 22 + 65536 = 65558 bytes, so the record at offset 0 begins one byte before
    // the last 65557.
    EXPECT_FALSE(end.ReadFromStream(far));
}

TEST(ZipRecords, RealZip64AndLongCommentArchives)
{
    TestDir dir;
    WriteTree(dir.file("src"), SampleTree());
    // The -fz option forces ZIP64 records, which an archive this small would not otherwise need.
    RunTool("zip", {"-q", "-r", "-fz", dir.file("z64.zip"), "."}, dir.file("src"));
    TEndCentral end;
    auto s = TLFNFileStream::CreateFile(platform::FromHostPath(dir.file("z64.zip")), 8192, false, fmOpenReadShareDenyWrite);
    ASSERT_TRUE(end.ReadFromStream(*s));
    EXPECT_TRUE(end.zip64Locator);
    ASSERT_TRUE(end.zip64End);
    // The extra entry is the folder sub/, which zip stores but SampleTree lists only through the
    // names below it: 5 + 1 = 6.
    EXPECT_EQ(end.TotalEntries(), quint64(SampleTree().size() + 1));
    EXPECT_EQ(end.DirectoryOffset(), end.zip64End->directory_offset);

    // the longest comment: zip -z takes only a few KiB, so the record is extended here
    RunTool("zip", {"-q", "-z", dir.file("z64.zip")}, dir.path(), "short\n.\n");
    QByteArray comment;
    for (int i = 0; comment.size() < 65535; ++i)
        comment += "comment line " + QByteArray::number(i) + "\n";
    comment.resize(65535);
    {
        // The inner scope closes the file, and with that flushes the new tail, before the archive
        // is opened again below.
        QFile f(dir.file("z64.zip"));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        QByteArray all = f.readAll();
        const qint64 rec = all.lastIndexOf(QByteArray("PK\x05\x06", 4));
        ASSERT_GT(rec, 0);
        // The first 20 bytes of the end record are kept. The 2-byte comment length and the short
        // comment go, and the new length and text are appended in their place.
        all.truncate(rec + 20);
        PutLE16(all, 65535);
        f.resize(0);
        f.seek(0);
        f.write(all + comment);
    }
    auto c = TLFNFileStream::CreateFile(platform::FromHostPath(dir.file("z64.zip")), 8192, false, fmOpenReadShareDenyWrite);
    ASSERT_TRUE(end.ReadFromStream(*c));
    EXPECT_EQ(end.zipfile_comment_length, 65535);
    end.ReadComment(*c);
    EXPECT_EQ(end.ZipComment, comment);
    EXPECT_EQ(ReadDirectory(dir.file("z64.zip")).size(), size_t(SampleTree().size() + 1));
}

TEST(ZipRecords, GoodTimeStampAndRate)
{
    // Packs a DOS stamp without checking ranges. Seconds are halved, so 62 is stored as 31. The
    // bad values used below still fit their bit fields (month 13 in 4 bits, hour 24 in 5, minute
    // 60 in 6) and do not spill into a neighbour.
    const auto dos = [](int y, int mo, int d, int h, int mi, int s) {
        return (quint32(y - 1980) << 25) | (quint32(mo) << 21) | (quint32(d) << 16) | (quint32(h) << 11)
            | (quint32(mi) << 5) | quint32(s / 2);
    };
    // Each field is limited on its own: month 0 becomes 1, month 13 becomes 12, and the year stops
    // at 2099. The day is not compared with the length of its month.
    struct Case {
        quint32 in, out;
    } cases[] = {
        {dos(2024, 0, 5, 10, 0, 0), dos(2024, 1, 5, 10, 0, 0)},
        {dos(2100, 1, 1, 0, 0, 0), dos(2099, 1, 1, 0, 0, 0)},
        {dos(2024, 2, 31, 0, 0, 0), dos(2024, 2, 31, 0, 0, 0)}, // day beyond the month stays
        {dos(2024, 13, 0, 24, 60, 62), dos(2024, 12, 1, 23, 59, 58)},
        {dos(2024, 6, 15, 12, 30, 44), dos(2024, 6, 15, 12, 30, 44)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(GoodTimeStamp(c.in), c.out) << std::hex << c.in;
    // A stamp that GoodTimeStamp leaves unchanged can therefore still give an invalid QDateTime,
    // so the result needs a check before use.
    EXPECT_FALSE(DosDateTimeToQDateTime(dos(2024, 2, 31, 0, 0, 0)).isValid());
    EXPECT_EQ(DosDateTimeToQDateTime(dos(2024, 6, 15, 12, 30, 44)), QDateTime(QDate(2024, 6, 15), QTime(12, 30, 44)));

    // Percentages are rounded to the nearest whole: 33.3 gives 33 and 66.7 gives 67. More than the
    // total is held at 100, a total of 0 gives 0, and the last case needs more than 32 bits.
    EXPECT_EQ(CBigRate(1, 3), 33);
    EXPECT_EQ(CBigRate(2, 3), 67);
    EXPECT_EQ(CBigRate(5, 4), 100);
    EXPECT_EQ(CBigRate(5, 0), 0);
    EXPECT_EQ(CBigRate(qint64(3) << 40, qint64(4) << 40), 75);
}

TEST(ZipRecords, WildcardMatch)
{
    // The less obvious rules: a negated set after a star also accepts an empty run (ab matches,
    // axb does not), a reversed range equals the normal one, and an unclosed or empty set matches
    // nothing, not even its own text. A star also crosses backslashes, and the pattern must cover
    // the whole text.
    struct Case {
        const char *pattern, *text;
        bool match;
    } cases[] = {
        {"a*<!x>b", "ayb", true},  {"a*<!x>b", "ab", true},     {"a*<!x>b", "axb", false},
        {"*", "", true},           {"*.txt", "docs\\a.txt", true}, {"*.TXT", "DOCS\\A.txt", true},
        {"?.txt", "ab.txt", false}, {"<a-c>x", "bx", true},     {"<c-a>x", "bx", true},
        {"<^a-c>x", "bx", false},  {"<ab", "a", false},         {"<>", "<>", false},
        {"a*b*c", "aXbYbZc", true}, {"a*b*c", "aXbYbZ", false}, {"docs\\*", "docs\\sub\\f", true},
        {"file", "file1", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IsMatch(QString::fromLatin1(c.pattern), QString::fromLatin1(c.text)), c.match)
            << c.pattern << " / " << c.text;
    EXPECT_TRUE(IsMatch(QString::fromUtf8("*ФАЙЛ*"), QString::fromUtf8("мой файл.txt")));
}

TEST(ZipRecords, SortedLists)
{
    const auto entry = [](const char *path, quint32 offset, quint16 disk, quint32 csize) {
        auto *e = new TZipHeaderInfo;
        QString p = QString::fromLatin1(path);
        // Without a backslash lastIndexOf gives -1, so the directory is left(0), which is empty,
        // and the filename is the whole path.
        const int cut = p.lastIndexOf(QLatin1Char('\\'));
        e->directory = p.left(cut + 1);
        e->filename = p.mid(cut + 1);
        e->relative_offset = offset;
        e->disk_number_start = disk;
        e->compressed_size = csize;
        return e;
    };
    // This list is created with true and holds the entries made with new. The two lists further
    // down take the same pointers with false, so that no entry is deleted twice.
    TSortedZip files(ByNone, dupError, true);
    files.AddObject(entry("b\\Z.txt", 500, 0, 30));
    files.AddObject(entry("a\\y.txt", 100, 1, 10));
    files.AddObject(entry("A\\x.txt", 900, 0, 20));
    // It has the same disk 0 and offset 500 as the first entry. The different name does not help,
    // because under ByNone entries are ordered and compared by disk, then offset.
    std::unique_ptr<TZipHeaderInfo> dup(entry("dup", 500, 0, 1));
    EXPECT_THROW(files.AddObject(dup.get()), EEntryListError); // a refused entry stays the caller's
    ASSERT_EQ(files.Count(), 3);
    EXPECT_EQ(files.Item(0)->filename, "Z.txt");
    EXPECT_EQ(files.Item(1)->filename, "x.txt");
    EXPECT_EQ(files.Item(2)->filename, "y.txt"); // disk 1 after disk 0

    TSortedZip byName(ByName, dupAccept, false);
    TSortedZip bySize(ByCompressedSize, dupAccept, false);
    for (int i = 0; i < files.Count(); ++i) {
        byName.AddObject(files.Item(i));
        bySize.AddObject(files.Item(i));
    }
    EXPECT_EQ(byName.Item(0)->filename, "x.txt"); // "A\" and "a\" fold together
    EXPECT_EQ(byName.Item(2)->filename, "Z.txt");
    EXPECT_EQ(bySize.Item(0)->compressed_size, 30u); // largest first
    EXPECT_EQ(bySize.Item(2)->compressed_size, 10u);
    int index = -1;
    TZipHeaderInfo key;
    // Only the offset is set; the disk number keeps its default. The key is found as disk 0,
    // offset 900, which is the second entry in the order checked above.
    key.relative_offset = 900;
    EXPECT_TRUE(files.Search(key, index));
    EXPECT_EQ(index, 1);
}
