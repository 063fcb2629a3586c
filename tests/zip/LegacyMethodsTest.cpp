// The older methods (shrink, reduce, implode) on archives made by the
// test-only writers: extraction with dates, encryption, split sets, damaged
// and hostile data.
#include "LegacyZipWriter.h"
#include "ZipTestSupport.h"
#include "zip/VCLUnZip.h"
#include "zip/ZipErrors.h"
#include "zip/ZipLegacy.h"
#include "zip/ZipStreams.h"

#include "foundation/files/AtomicFileWriter.h"

#include "platform/DriveTable.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <zlib.h>

namespace {

// The moment that LegacyEntryDosTime packs into the headers. The second is even because DOS times
// count in steps of two.
const QDateTime kLegacyStamp(QDate(2024, 5, 6), QTime(7, 8, 10));

// Contents that reach the limits: copies of the longest length, copies from
// the far end of each window, short and empty entries.
FileTree legacyContents()
{
    FileTree t;
    t[QStringLiteral("text.txt")] = QByteArray("the quick brown fox jumps over the lazy dog; ").repeated(300);
    t[QStringLiteral("mixed.bin")] = MixedBytes(100000, 5);
    // The first block repeats at once. Later the last 8192 bytes are appended again, which puts
    // that match at the very end of an 8 KiB window and beyond a 4 KiB one. The 1000 equal bytes
    // are more than the longest implode copy, 321, can take in one go.
    QByteArray far = MixedBytes(4096, 6);
    far += far + MixedBytes(8192, 7);
    far += far.right(8192) + QByteArray(1000, 'a');
    t[QStringLiteral("limits.bin")] = far;
    t[QStringLiteral("one.txt")] = "x";
    t[QStringLiteral("empty.txt")] = QByteArray();
    return t;
}

// method is the number stored in the zip headers: 1 shrink, 2 to 5 reduce with factor method - 1,
// 6 implode. The implode options matter for method 6 alone, followers for 2 to 5.
struct LegacyCase {
    const char *label;
    int method;
    ImplodeOptions implode;
    int followers = 0; // reduce: most bytes in a follower set
};

const std::vector<LegacyCase> &legacyCases()
{
    // Built on the first call, which comes while the test suites are being registered, so it
    // doesn't depend on the initialisation order of globals. For reduce, 63 is the largest set
    // that a 6 bit count can hold, and 0 leaves the bytes without sets.
    static const std::vector<LegacyCase> c = {
        {"shrink", 1, {}},
        {"reduce1Full", 2, {}, 63},
        {"reduce1Empty", 2, {}, 0},
        {"reduce2Full", 3, {}, 63},
        {"reduce2Small", 3, {}, 5},
        {"reduce3Full", 4, {}, 63},
        {"reduce3Empty", 4, {}, 0},
        {"reduce4Full", 5, {}, 63},
        {"reduce4Empty", 5, {}, 0},
        {"implode8kLiterals", 6, {true, true}},
        {"implode4kLiterals", 6, {true, false}},
        {"implode8kPlain", 6, {false, true}},
        {"implode4kPlain", 6, {false, false}},
    };
    return c;
}

QList<LegacyEntry> legacyEntries(const LegacyCase &c, const FileTree &tree)
{
    // Reduce takes its factor and not the method, so method 3 is written with factor 2. The flags
    // tell the decoder which implode window and trees to expect.
    QList<LegacyEntry> entries;
    for (auto it = tree.begin(); it != tree.end(); ++it)
        entries.append({it.key(), c.method, quint16(c.method == 6 ? ImplodeFlags(c.implode) : 0), it.value(),
                         c.method == 6   ? ImplodeForTest(it.value(), c.implode)
                         : c.method == 1 ? ShrinkForTest(it.value())
                                         : ReduceForTest(it.value(), c.method - 1, c.followers)});
    return entries;
}

FileTree readFiles(const QString &folder)
{
    FileTree t;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        f.open(QIODevice::ReadOnly);
        t[QDir(folder).relativeFilePath(f.fileName())] = f.readAll();
    }
    return t;
}

// Prepares an extraction of the whole archive into a folder of its own; the test calls UnZip
// itself. The handler captures this, so the object must stay where it was built.
struct LegacyExtraction {
    TestDir dir;
    TVCLUnZip zip;
    QList<int> badCrc;
    QString out;

    explicit LegacyExtraction(const QString &zipFile, const QString &password = {})
    {
        out = dir.file(QStringLiteral("out"));
        zip.SetZipName(platform::FromHostPath(zipFile));
        zip.SetDestDir(platform::FromHostPath(out));
        zip.DoAll = true;
        zip.Password = password;
        zip.OnBadCRC = [this](TVCLUnZip *, quint32, quint32, int index) { badCrc.append(index); };
    }
};

bool noTemporaryFilesIn(const QString &folder)
{
    QDirIterator it(folder, {QLatin1String(kAtomicTempPrefix) + QLatin1Char('*')}, QDir::Files | QDir::Hidden,
                    QDirIterator::Subdirectories);
    return !it.hasNext();
}

} // namespace

// The parameter is an index into legacyCases(), not the case itself.
class LegacyMethods : public ::testing::TestWithParam<int> {};

TEST_P(LegacyMethods, PlainEncryptedAndSplitArchivesExtractWithTheirDates)
{
    const LegacyCase &c = legacyCases()[size_t(GetParam())];
    const FileTree tree = legacyContents();
    const QList<LegacyEntry> entries = legacyEntries(c, tree);
    TestDir src;
    const QString plain = src.file(QStringLiteral("plain.zip"));
    const QString crypted = src.file(QStringLiteral("crypted.zip"));
    WriteLegacyZip(plain, entries);
    WriteLegacyZip(crypted, entries, QByteArrayLiteral("secret"));
    // an independent reader accepts what the test writer made (Debian's reads no reduced data)
    if (c.method == 1 || c.method == 6) {
        RunTool(QStringLiteral("unzip"), {QStringLiteral("-tq"), plain}, src.path());
        RunTool(QStringLiteral("unzip"), {QStringLiteral("-tq"), QStringLiteral("-Psecret"), crypted}, src.path());
    }
    // a split set made without compressing again
    RunTool(QStringLiteral("zip"), {QStringLiteral("-q"), plain, QStringLiteral("--out"), src.file("parts.zip"),
                                    QStringLiteral("-s"), QStringLiteral("64k")},
            src.path());
    // Contents that fit in one 64 KiB part would leave no parts.z01, and the split case would then
    // test an ordinary archive.
    ASSERT_TRUE(QFile::exists(src.file(QStringLiteral("parts.z01"))));

    for (const auto &[zipFile, password] : {std::pair{plain, QString()}, std::pair{crypted, QStringLiteral("secret")},
                                            std::pair{src.file(QStringLiteral("parts.zip")), QString()}}) {
        SCOPED_TRACE(zipFile.toStdString());
        LegacyExtraction x(zipFile, password);
        EXPECT_EQ(x.zip.UnZip(), tree.size());
        for (int i = 0; i < x.zip.GetCount(); ++i)
            EXPECT_EQ(x.zip.GetCompressMethod(i), c.method);
        EXPECT_EQ(readFiles(x.out), tree);
        EXPECT_TRUE(x.badCrc.isEmpty());
        for (const QString &name : tree.keys())
            EXPECT_EQ(QFileInfo(x.out + QLatin1Char('/') + name).lastModified(), kLegacyStamp) << name.toStdString();
    }
}

// Flips the middle byte of each entry's packed data. Whether the decoder stops or produces wrong
// bytes, the entry has to be reported through OnBadCRC, and neither a target file nor a temporary
// one may remain.
TEST_P(LegacyMethods, PatchedDataFailTheirEntryThroughTheCrcAndLeaveNoFile)
{
    const LegacyCase &c = legacyCases()[size_t(GetParam())];
    FileTree tree = legacyContents();
    // Empty contents have CRC 0 whatever the packed data hold, so damage there couldn't be told by
    // the CRC; shrunk, the entry has no byte to flip either.
    tree.remove(QStringLiteral("empty.txt"));
    TestDir src;
    const QString zipFile = src.file(QStringLiteral("patched.zip"));
    WriteLegacyZip(zipFile, legacyEntries(c, tree));
    const std::vector<TZipHeaderInfo> dir = ReadDirectory(zipFile);
    for (const TZipHeaderInfo &e : dir)
        FlipByte(zipFile, DataOffset(zipFile, e) + qint64(e.CompressedSize()) / 2);
    LegacyExtraction x(zipFile);
    EXPECT_EQ(x.zip.UnZip(), 0);
    EXPECT_EQ(x.badCrc.size(), int(tree.size()));
    EXPECT_TRUE(readFiles(x.out).isEmpty());
    EXPECT_TRUE(noTemporaryFilesIn(x.out));
}

// Range excludes its end, so the indexes stop at the last case. The labels become test names and
// must be unique.
INSTANTIATE_TEST_SUITE_P(Writers, LegacyMethods, ::testing::Range(0, int(legacyCases().size())),
                         [](const ::testing::TestParamInfo<int> &i) { return std::string(legacyCases()[size_t(i.param)].label); });

TEST(LegacyTables, HuftBuildTellsCompleteIncompleteAndBadCodes)
{
    // A code is complete when the sum of 2^-length is 1: {1, 2, 3, 3} gives 1/2 + 1/4 + 1/8 + 1/8
    // = 1, {1, 2, 3} leaves 1/8 unused, and {1, 1, 2} comes to 5/4. A length of 0 means that the
    // symbol has no code. The 256 codes of 8 bits are longer than the root of 7 bits.
    struct Case {
        std::vector<quint8> lengths;
        int result;
    } cases[] = {
        {{1, 2, 3, 3}, kHuftComplete},
        {{1, 2, 3}, kHuftIncomplete},
        {{1, 1, 2}, kHuftBad},           // more codes than the lengths allow
        {{1, 17}, kHuftBad},             // longer than 16 bits
        {{0, 0}, kHuftBad},              // no code at all
        {std::vector<quint8>(256, 8), kHuftComplete},
    };
    for (const Case &k : cases) {
        THuftTable t;
        EXPECT_EQ(huft_build(k.lengths.data(), int(k.lengths.size()), 7, t, {}), k.result);
        huft_free(t);
    }
    // a full table of codes from 1 to 16 bits: every symbol is reached through both levels
    std::vector<quint8> deep(17);
    // Lengths 1 to 16 add up to 1 - 2^-16; the second code of 16 bits fills the gap and makes the
    // code complete.
    for (int i = 0; i < 16; ++i)
        deep[size_t(i)] = quint8(i + 1);
    deep[16] = 16;
    THuftTable t;
    // The codes longer than the 9 root bits share their first nine bits, so a single second-level
    // table serves lengths 10 to 16.
    ASSERT_EQ(huft_build(deep.data(), int(deep.size()), 9, t, {}), kHuftComplete);
    EXPECT_EQ(t.rootBits, 9);
    EXPECT_EQ(t.maxBits, 16);
    EXPECT_EQ(t.subs.size(), 1u);
}

namespace {

// Decodes packed as one entry of size bytes (flags: the method's bits).
TZipEntryDecoder::Result decodeLegacy(int method, const QByteArray &packed, quint16 flags, quint32 size,
                                      bool &verified, QByteArray *out = nullptr, quint32 crc = 0)
{
    // Needs no archive: the header is filled by hand and the source reads packed from memory. out
    // receives what was decoded even after an error. Callers that expect verified to be true must
    // pass the CRC of the contents.
    TZipHeaderInfo h;
    h.compression_method = quint16(method);
    h.general_purpose_bit_flag = flags;
    h.compressed_size = quint32(packed.size());
    h.uncompressed_size = size;
    h.crc32 = crc;
    TMemoryStream in(packed);
    TSingleFileSource source(in);
    TZipEntryDecoder decoder(source, h);
    TMemoryStream target;
    const auto r = decoder.Decode(&target);
    verified = decoder.Verify(r);
    if (out)
        *out = target.Data();
    return r;
}

// A stream of two trees (no literal tree, 4 KiB window) followed by body.
QByteArray twoTrees(const QByteArray &lengthTree, const QByteArray &distanceTree, const QByteArray &body)
{
    return lengthTree + distanceTree + body;
}

// Shrink codes of the given widths.
QByteArray shrinkCodes(std::initializer_list<std::pair<quint32, int>> codes)
{
    TestBitWriter w;
    for (const auto &[code, bits] : codes)
        w.put(code, bits);
    return w.finish();
}

// Follower sets, all empty but the one of byte owner, then the body.
QByteArray reducedStream(int owner, const QByteArray &set, const std::function<void(TestBitWriter &)> &body)
{
    TestBitWriter w;
    // Sets are stored from byte 255 down to 0, each as a 6 bit count and its bytes. The 256 counts
    // make 192 bytes, so the body starts on a byte boundary.
    for (int j = 255; j >= 0; --j) {
        w.put(j == owner ? quint32(set.size()) : 0, 6);
        if (j == owner)
            for (char c : set)
                w.put(uchar(c), 8);
    }
    body(w);
    return w.finish();
}

} // namespace

TEST(LegacyTables, ReducedStreamsWorkedOutByHand)
{
    struct Case {
        const char *label;
        int method;
        QByteArray packed;
        QByteArray expected;
    };
    // The factor 2 copy starts at 300 - 257 = 43, and 43 % 26 = 17 is the letter R, hence RSTU.
    QByteArray alphabet300;
    for (int k = 0; k < 300; ++k)
        alphabet300.append(char('A' + k % 26));
    const Case cases[] = {
        // empty sets: 256 counts of 6 zero bits are 192 zero bytes, then bytes as they are
        {"factor 1: copy of 6 from 3 back, escaped 144", 2, QByteArray(192, '\0') + QByteArray("abc\x90\x03\x02\x90\x00", 8),
         "abcabcabc\x90"},
        // V = 0x0f: length 15 + 5 more; distance (0x0f >> 4) * 256 + 1 + 1 = 2; 20 + 3 bytes
        {"factor 4: longer length", 5, QByteArray(192, '\0') + QByteArray("xy\x90\x0f\x05\x01", 6),
         QByteArray("xy").repeated(13).left(25)},
        // V = 0x41: distance (0x41 >> 6) * 256 + 0 + 1 = 257, length 1 + 3
        {"factor 2: distance with high bits", 3, QByteArray(192, '\0') + alphabet300 + QByteArray("\x90\x41\x00", 3),
         alphabet300 + "RSTU"},
        // the set of 'a' is {b, c}: an index of 1 bit after a 0 bit; other bytes after a 1 bit
        {"factor 3: follower set", 4,
         reducedStream('a', "bc",
                       [](TestBitWriter &w) {
                           // The byte before the first one counts as 0, whose set is empty here,
                           // so 'a' takes 8 bits with no flag.
                           w.put('a', 8);
                           w.put(0, 1);
                           w.put(0, 1); // b
                           w.put('a', 8);
                           w.put(0, 1);
                           w.put(1, 1); // c
                           w.put('a', 8);
                           // 'd' is not in the set of 'a': flag 1, then the byte in full.
                           w.put(1, 1);
                           w.put('d', 8);
                       }),
         "abacad"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.label);
        bool verified = false;
        QByteArray out;
        const quint32 crc = quint32(::crc32(0, reinterpret_cast<const Bytef *>(k.expected.constData()), uInt(k.expected.size())));
        EXPECT_FALSE(decodeLegacy(k.method, k.packed, 0, quint32(k.expected.size()), verified, &out, crc).decoderError);
        EXPECT_EQ(out, k.expected);
        EXPECT_TRUE(verified);
    }
}

TEST(LegacyTables, HostileDataEndAsDecoderErrors)
{
    {
        SCOPED_TRACE("shrink: the code about to be defined");
        bool verified = false;
        QByteArray out;
        // Valid data, though 257 is used before it exists: it means the last string plus its own
        // first byte, AA. 258 then gives AAA, which makes 1 + 2 + 3 = 6 bytes. No CRC is passed,
        // so verified isn't looked at.
        const QByteArray packed = shrinkCodes({{'A', 9}, {257, 9}, {258, 9}});
        EXPECT_FALSE(decodeLegacy(1, packed, 0, 6, verified, &out).decoderError);
        EXPECT_EQ(out, QByteArray("AAAAAA"));
    }
    // 64 codes of 6 bits: one byte, 4 runs of 16
    const QByteArray flat6("\x03\xf5\xf5\xf5\xf5", 5);
    // In flat6, 0x03 is 4 - 1 and 0xf5 stands for 15 + 1 codes of 5 + 1 bits, which gives symbol s
    // the code s. The stream below is A and a copy of 2 bytes from 1 back; the copy overlaps its
    // own output and gives AAA.
    QByteArray good;
    {
        TestBitWriter w;
        w.put(1, 1);
        w.put('A', 8); // a literal
        w.put(0, 1);
        w.put(0, 6);        // distance 1 (low bits)
        w.put(0x3f, 6);     // high bits 0: the inverted code of symbol 0 is all ones
        w.put(0x3f, 6);     // length code 0: 2 bytes
        good = twoTrees(flat6, flat6, w.finish());
    }
    const quint32 goodCrc = quint32(::crc32(0, reinterpret_cast<const Bytef *>("AAA"), 3));
    bool verified = false;
    QByteArray out;
    EXPECT_FALSE(decodeLegacy(6, good, 0, 3, verified, &out, goodCrc).decoderError);
    EXPECT_TRUE(verified);
    EXPECT_EQ(out, QByteArray("AAA"));

    struct Case {
        const char *label;
        QByteArray packed;
        quint32 size;
        int method = 6;
    };
    QByteArray before;
    {
        TestBitWriter w;
        w.put(1, 1);
        w.put('A', 8);
        w.put(0, 1);
        w.put(1, 6); // distance 2: before the first byte
        w.put(0x3f, 6);
        w.put(0x3f, 6);
        before = twoTrees(flat6, flat6, w.finish());
    }
    // Each pair after A is a clear that frees nothing and yields no byte: about 450 KB of codes
    // leave the output at 1 of 3 bytes, and decoding has to end in an error.
    QByteArray manyClears;
    {
        TestBitWriter w;
        w.put('A', 9);
        for (int i = 0; i < 200000; ++i) {
            w.put(256, 9);
            w.put(2, 9);
        }
        manyClears = w.finish();
    }
    // good.mid(10) drops the two trees of 5 bytes and keeps the body, so the replaced tree is what
    // differs. In the over-subscribed one 0xf0 means 16 codes of 1 bit where two would fit; the
    // next two describe 80 and 48 symbols instead of 64.
    const Case cases[] = {
        {"distance before the first byte", before, 3},
        {"data end before the size", good, 100000000},
        {"over-subscribed tree", twoTrees(QByteArray("\x03\xf0\xf5\xf5\xf5", 5), flat6, good.mid(10)), 3},
        {"tree of too many symbols", twoTrees(QByteArray("\x04\xf5\xf5\xf5\xf5\xf5", 6), flat6, good.mid(10)), 3},
        {"tree of too few symbols", twoTrees(QByteArray("\x02\xf5\xf5\xf5", 4), flat6, good.mid(10)), 3},
        // one code of 1 bit and 63 of 7: half the codes are missing
        {"bits that no code covers", twoTrees(QByteArray("\x04\x00\xf6\xf6\xf6\xe6", 6), flat6, QByteArray(8, '\0')), 3},
        {"nothing at all", QByteArray(), 3},
        {"shrink: a code not yet defined", shrinkCodes({{'A', 9}, {300, 9}}), 3, 1},
        {"shrink: first code not a byte", shrinkCodes({{257, 9}}), 3, 1},
        {"shrink: control code followed by 3", shrinkCodes({{'A', 9}, {256, 9}, {3, 9}, {'A', 9}}), 2, 1},
        {"shrink: codes wider than 13 bits",
         shrinkCodes({{'A', 9}, {256, 9}, {1, 9}, {256, 10}, {1, 10}, {256, 11}, {1, 11}, {256, 12}, {1, 12},
                      {256, 13}, {1, 13}, {'A', 14}}),
         2, 1},
        {"shrink: data end before the size", shrinkCodes({{'A', 9}, {257, 9}}), 1000, 1},
        {"nothing at all (shrink)", QByteArray(), 3, 1},
        {"shrink: nothing but partial clears", manyClears, 3, 1},
        {"reduce: follower index beyond its set",
         reducedStream(0, "xyz", [](TestBitWriter &w) {
             // The set belongs to byte 0, which counts as the byte before the first, so it applies
             // at once. Its valid indexes are 0 to 2.
             w.put(0, 1);
             w.put(3, 2); // sets of 3 take 2 bits
         }), 3, 2},
        {"reduce: distance before the first byte", QByteArray(192, '\0') + QByteArray("a\x90\x01\x01", 4), 5, 2},
        {"reduce: data end before the size", QByteArray(192, '\0') + "abc", 1000, 5},
        {"reduce: follower sets cut short", QByteArray(100, '\0'), 3, 3},
    };
    // Each case needs both the decoder's error and a failed Verify. goodCrc is passed throughout,
    // even where the data have nothing to do with AAA.
    for (const Case &k : cases) {
        SCOPED_TRACE(k.label);
        const auto r = decodeLegacy(k.method, k.packed, 0, k.size, verified, nullptr, goodCrc);
        EXPECT_TRUE(r.decoderError);
        EXPECT_FALSE(verified);
    }
}
