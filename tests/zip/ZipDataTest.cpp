// Archives made by the real zip and 7z tools, read and decoded entry by entry.
#include "ZipTestSupport.h"
#include "platform/DriveTable.h"
#include "zip/ZipAesKeys.h"
#include "zip/ZipCodePages.h"
#include "zip/ZipErrors.h"
#include "zip/ZipInflate.h"
#include "zip/ZipStreams.h"

#include <QFile>
#include <fcntl.h>
#include <unistd.h>
#include <QRegularExpression>
#include <openssl/evp.h>
#include <zlib.h>
#include <gtest/gtest.h>

namespace {

// A list, because DecodeEntry takes several candidate passwords. It matches the "-P secret" and
// "-psecret" arguments in makers(), so the two must change together.
const QList<QByteArray> kSecret{QByteArrayLiteral("secret")};

// The sample tree's keys use forward slashes, while entries are looked up by names with
// backslashes: "sub/mixed.bin" becomes "sub\mixed.bin". The argument is taken by value, so the
// caller's key stays as it was.
QString windowsName(QString relative)
{
    return relative.replace(QLatin1Char('/'), QLatin1Char('\\'));
}

struct Maker {
    // More than a caption: one test compares it with "zip -fz" to expect Zip64, and the
    // parameterized test names are built from it.
    const char *label;
    const char *program;
    QStringList args; // the archive name "out.zip" goes after these, then "."
    // Stays 0 for the "zip -P" row as well, which is encrypted, but not with AES.
    int strength;     // AES strength, 0 for none
    bool encrypted;
};

// The parameter is an index into makers().
class RealArchives : public ::testing::TestWithParam<int> {};

// Other tests pick rows by fixed index: 0 and 1 for plain archives, 2 for traditional encryption,
// 7 for AES256. New rows belong at the end, or those indexes have to be adjusted.
const std::vector<Maker> &makers()
{
    static const std::vector<Maker> m = {
        {"zip -0", "zip", {"-q", "-r", "-0"}, 0, false},
        {"zip -9", "zip", {"-q", "-r", "-9"}, 0, false},
        {"zip -P", "zip", {"-q", "-r", "-P", "secret"}, 0, true},
        {"zip -fz", "zip", {"-q", "-r", "-fz"}, 0, false},
        {"7z deflate", "7z", {"a", "-tzip"}, 0, false},
        {"7z AES128", "7z", {"a", "-tzip", "-mem=AES128", "-psecret"}, 1, true},
        {"7z AES192", "7z", {"a", "-tzip", "-mem=AES192", "-psecret"}, 2, true},
        {"7z AES256", "7z", {"a", "-tzip", "-mem=AES256", "-psecret"}, 3, true},
    };
    return m;
}

// Writes the tree under "src" and packs it into "out.zip" beside that folder, so the archive
// cannot pick up itself. Returns the archive's path, which is valid as long as the caller's
// TestDir lives.
QString makeArchive(const TestDir &dir, const Maker &m, const FileTree &tree)
{
    WriteTree(dir.file(QStringLiteral("src")), tree);
    // The argument list is copied before the archive name and "." are added, since the table row
    // is shared by all tests. Row 0 thus gives: zip -q -r -0 <dir>/out.zip .
    RunTool(QString::fromLatin1(m.program), QStringList(m.args) << dir.file(QStringLiteral("out.zip")) << QStringLiteral("."),
            dir.file(QStringLiteral("src")));
    return dir.file(QStringLiteral("out.zip"));
}

} // namespace

// Runs once for each row of makers(). The directory is read first, then every sample file is
// looked up, its header fields are compared with the row, and its decoded bytes with the original
// content.
TEST_P(RealArchives, EveryEntryIsReadDecodedAndChecked)
{
    const Maker &m = makers()[size_t(GetParam())];
    SCOPED_TRACE(m.label);
    TestDir dir;
    const FileTree tree = SampleTree();
    const QString zip = makeArchive(dir, m, tree);
    const auto entries = ReadDirectory(zip);
    ASSERT_EQ(entries.size(), size_t(tree.size()) + 1); // "sub/" is stored as a folder entry too
    for (auto it = tree.begin(); it != tree.end(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        const TZipHeaderInfo e = FindEntry(entries, windowsName(it.key()));
        // A folder's whole name lies in the directory part, so its filename is empty and there are
        // no data to decode.
        if (it.key().endsWith(QLatin1Char('/'))) {
            EXPECT_TRUE(e.filename.isEmpty());
            continue;
        }
        EXPECT_EQ(e.UncompressedSize(), quint64(it.value().size()));
        // The tool may store or deflate a file, so both 0 and 8 will do. AES entries have to
        // report one of these too, although the zip format puts 99 in their method field.
        EXPECT_TRUE(e.compression_method == 0 || e.compression_method == 8) << e.compression_method;
        EXPECT_EQ(e.IsEncrypted(), m.encrypted);
        EXPECT_EQ(int(e.EncryptionStrength), m.strength);
        // The -fz option makes zip write the Zip64 fields even for small files, which is the only
        // reason these entries have them.
        if (QString::fromLatin1(m.label) == QLatin1String("zip -fz")) {
            EXPECT_TRUE(e.IsZip64());
        }
        // The password is passed for unencrypted archives too, and passwordOk has to be true for
        // them as well.
        const DecodeOutcome out = DecodeEntry(zip, e, kSecret);
        EXPECT_TRUE(out.passwordOk);
        EXPECT_TRUE(out.verified);
        EXPECT_EQ(out.data, it.value());
    }
    // A non-ASCII name has to survive the listing, and the split comes after the last backslash,
    // which stays with the directory.
    const TZipHeaderInfo cyr = FindEntry(entries, QString::fromUtf8("sub\\Привет.txt"));
    EXPECT_EQ(cyr.directory, QStringLiteral("sub\\"));
    EXPECT_EQ(cyr.filename, QString::fromUtf8("Привет.txt"));
}

INSTANTIATE_TEST_SUITE_P(Makers, RealArchives, ::testing::Range(0, int(makers().size())),
                         [](const ::testing::TestParamInfo<int> &i) {
                             QString n = QString::fromLatin1(makers()[size_t(i.param)].label);
                             // GoogleTest takes only letters, digits and underscores in these
                             // names, so "zip -0" becomes "zip0" and "7z AES128" becomes
                             // "7zAES128". Labels must still differ after this, since duplicate
                             // names are rejected.
                             n.remove(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")));
                             return n.toStdString();
                         });

// One altered byte in an entry's data is found by its CRC or its AES code,
// or stops the inflater; it never passes as good data.
TEST(ZipData, FlippedByteIsNeverAccepted)
{
    struct Case {
        // Index into makers().
        int maker;
        const char *entry;
    } cases[] = {{0, "a.txt"}, {1, "sub/mixed.bin"}, {2, "sub/mixed.bin"}, {2, "a.txt"}, {7, "sub/mixed.bin"}, {7, "a.txt"}};
    for (const Case &c : cases) {
        const Maker &m = makers()[size_t(c.maker)];
        SCOPED_TRACE(std::string(m.label) + " " + c.entry);
        TestDir dir;
        const QString zip = makeArchive(dir, m, SampleTree());
        const TZipHeaderInfo e = FindEntry(ReadDirectory(zip), windowsName(QString::fromLatin1(c.entry)));
        // Bytes in front of the encrypted data: 12 for the traditional header, 18 for AES256 with
        // its 16-byte salt and 2-byte verifier. The 18 fits strength 3 only, as the smaller
        // strengths have shorter salts.
        const qint64 header = !e.IsEncrypted() ? 0 : e.aes ? 18 : 12;
        // Hits the middle of the data and spares the password header. The AES size also counts a
        // 10-byte code at the end, hence the 5 less: with a compressed size of 128, 18 + 110 / 2 -
        // 5 = 68, the middle of the data at 18 to 117.
        FlipByte(zip, DataOffset(zip, e) + header + qint64(e.CompressedSize() - header) / 2 - (e.aes ? 5 : 0));
        try {
            const DecodeOutcome out = DecodeEntry(zip, e, kSecret);
            // The changed byte lies behind the header, so the password check still succeeds and
            // the fault has to be found in the data.
            EXPECT_TRUE(out.passwordOk);
            EXPECT_FALSE(out.verified);
        } catch (const EZCompressionError &) {
            // corrupt deflate data
        } catch (const EBiggerThanUncompressed &) {
            // corrupt deflate data that decode to too much
        }
    }
}

TEST(ZipData, WrongPasswordsAreRefused)
{
    TestDir dir;
    const QString pk = makeArchive(dir, makers()[2], SampleTree());
    const TZipHeaderInfo pkEntry = FindEntry(ReadDirectory(pk), QStringLiteral("sub\\mixed.bin"));
    // A wrong password never gives the data: the check byte refuses it, or
    // (the header bytes are the tool's random ones) the data's own checks do.
    const auto refused = [&](const QByteArray &password) {
        try {
            return !DecodeEntry(pk, pkEntry, {password}).verified;
        } catch (const EZCompressionError &) {
            return true;
        }
    };
    EXPECT_TRUE(refused(QByteArrayLiteral("Secret")));
    EXPECT_TRUE(refused(QByteArray()));
    // An empty list offers no password at all, unlike the list holding one empty password just
    // above.
    EXPECT_FALSE(DecodeEntry(pk, pkEntry, {}).passwordOk);
    // about one wrong password in 256 passes the check byte: the CRC then refuses the data
    int found = 0;
    // With one pass in 256, 4000 tries give about 15 passes on average, so finding two is all but
    // certain. The loop ends at the second one to save time.
    for (int i = 0; i < 4000 && found < 2; ++i) {
        const DecodeOutcome out = [&] {
            try {
                return DecodeEntry(pk, pkEntry, {QByteArray("wrong") + QByteArray::number(i)});
            } catch (const EZCompressionError &) {
                // The inflater only fails on data that were decrypted, so the password had passed
                // the check byte. The result is recorded as accepted but not verified, and is
                // counted below.
                return DecodeOutcome{true, false, {}};
            }
        }();
        if (out.passwordOk) {
            ++found;
            EXPECT_FALSE(out.verified);
        }
    }
    // Without this the loop could end with no password past the check byte, and the CRC case would
    // go untested unnoticed.
    EXPECT_EQ(found, 2);

    TestDir aesDir;
    const QString aes = makeArchive(aesDir, makers()[7], SampleTree());
    const TZipHeaderInfo aesEntry = FindEntry(ReadDirectory(aes), QStringLiteral("a.txt"));
    EXPECT_FALSE(DecodeEntry(aes, aesEntry, {QByteArrayLiteral("secreT")}).passwordOk);
    // the right password is tried after a wrong form
    EXPECT_TRUE(DecodeEntry(aes, aesEntry, {QByteArrayLiteral("x"), QByteArrayLiteral("secret")}).verified);
}

TEST(ZipData, AesPasswordOfMoreThan128BytesNeverOpens)
{
    // "secret" and 123 times "p" make 129 bytes, one more than the limit.
    const QByteArray longPassword = QByteArray("secret").leftJustified(129, 'p');
    TestDir dir;
    const QString zip = makeArchive(dir, makers()[7], SampleTree());
    const TZipHeaderInfo e = FindEntry(ReadDirectory(zip), QStringLiteral("a.txt"));
    EXPECT_FALSE(DecodeEntry(zip, e, {longPassword}).passwordOk);
    TZipAesCrypt aes;
    uchar salt[16] = {}, verifier[2];
    // Three results: -100 for a password over 128 bytes, -101 for a strength outside 1 to 3, and 0
    // for success. The last call shows that 128 bytes are still accepted.
    EXPECT_EQ(aes.fcrypt_init(3, longPassword, salt, verifier), -100);
    EXPECT_EQ(aes.fcrypt_init(4, "p", salt, verifier), -101);
    EXPECT_EQ(aes.fcrypt_init(3, longPassword.left(128), salt, verifier), 0);
}

// A typed password may have been stored as UTF-8 (tools on Linux) or in the
// ANSI page. The archives are made with both forms, under headers chosen so
// that the wrong form passes the one-byte check or fails it.
TEST(ZipData, NonAsciiPasswordFormsAndTheCheckByte)
{
    const QString password = QString::fromUtf8("пароль");
    const QList<QByteArray> forms = TZipCodePages::Current().PasswordForms(password);
    // The cases below index the forms as 0 for the ANSI page and 1 for UTF-8, so both their number
    // and their order matter. The expected bytes hold for code page 1251.
    ASSERT_EQ(forms.size(), 2);
    EXPECT_EQ(forms[0], QByteArray("\xef\xe0\xf0\xee\xeb\xfc")); // CP1251
    EXPECT_EQ(forms[1], password.toUtf8());
    // ASCII text has the same bytes in both encodings, so the duplicate is dropped and a single
    // form is left.
    EXPECT_EQ(TZipCodePages::Current().PasswordForms(QStringLiteral("plain")).size(), 1);
    const struct {
        int stored;        // the form the archive was written with
        bool otherPasses;  // the other form passes the header check too
        int passing;       // the form the decoder's check takes
        // Forms are tried in order and the first to pass the check byte is taken. In {1, true, 0,
        // false} the archive uses UTF-8, but form 0 passes by coincidence and gives bad data. In
        // {0, true, 0, true} the right form comes first, so the other one never gets its turn.
        bool verified;     // its data are the entry's
    } cases[] = {{1, false, 1, true}, {1, true, 0, false}, {0, true, 0, true}, {0, false, 0, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "stored form " << c.stored << ", other passes " << c.otherPasses);
        TestDir dir;
        const QString zip = makeArchive(dir, makers()[2], SampleTree());
        // Turns the "secret" archive into one encrypted with the stored form. The other form is
        // passed along so that a header can be chosen which it passes or fails, as the case
        // demands.
        ReencryptEntries(zip, kSecret[0], forms[c.stored], forms[1 - c.stored], c.otherPasses);
        const TZipHeaderInfo e = FindEntry(ReadDirectory(zip), QStringLiteral("a.txt"));
        // Decodes the entry with the forms from index "from" on, and returns the form taken and
        // whether the data were verified. Each call opens the file and builds the decoder anew,
        // because decoding uses up the stream and the cipher state.
        auto decode = [&](int from) {
            auto s = TLFNFileStream::CreateFile(platform::FromHostPath(zip), 8192, false, fmOpenReadShareDenyWrite);
            // The source reads from where the stream stands, so it must be at the entry's data
            // before the decoder is used.
            s->Seek(DataOffset(zip, e), soBeginning);
            TSingleFileSource source(*s);
            TZipEntryDecoder decoder(source, e);
            EXPECT_TRUE(decoder.CheckPassword(forms, from));
            const int form = decoder.PasswordForm();
            // A wrong key turns the data into noise, which may end in an inflater error, too much
            // output or a failed CRC. All three count as not verified.
            try {
                return qMakePair(form, decoder.Verify(decoder.Decode(nullptr)));
            } catch (const EZCompressionError &) {
                return qMakePair(form, false);
            } catch (const EBiggerThanUncompressed &) {
                return qMakePair(form, false);
            }
        };
        EXPECT_EQ(decode(0), qMakePair(c.passing, c.verified));
        if (!c.verified) { // the next form, from the entry's start again
            // For the one case that gets here, decode(1) skips the form that passed by coincidence
            // and has to report form 1 with good data.
            EXPECT_EQ(decode(c.passing + 1), qMakePair(c.stored, true));
        }
    }
}

// zip -P writes a data descriptor behind encrypted data: the check byte is then
// the high byte of the DOS time, whatever the stored CRC says.
TEST(ZipData, TraditionalCheckByteOfDescriptorEntriesIsTheTime)
{
    TestDir dir;
    const QString zip = makeArchive(dir, makers()[2], SampleTree());
    TZipHeaderInfo e = FindEntry(ReadDirectory(zip), QStringLiteral("sub\\mixed.bin"));
    ASSERT_TRUE(e.HasDataDescriptor());
    const quint32 realCrc = e.crc32;
    // Spoils only the top byte of the CRC, the one that would serve as check byte if there were no
    // descriptor.
    e.crc32 ^= 0xFF000000u;
    EXPECT_TRUE(DecodeEntry(zip, e, kSecret).passwordOk);
    // With bit 3 clear, the CRC's top byte is expected instead of the time's. The header was
    // written for the time, so the right password is now refused.
    e.general_purpose_bit_flag &= ~8;
    EXPECT_FALSE(DecodeEntry(zip, e, kSecret).passwordOk);
    // Flag and CRC are both put back, since full verification also compares the CRC of the data.
    e.general_purpose_bit_flag |= 8;
    e.crc32 = realCrc;
    EXPECT_TRUE(DecodeEntry(zip, e, kSecret).verified);
}

// 7z writes AE-2 (no CRC). As AE-1 the same entry is also checked by its CRC.
TEST(ZipData, AesEntriesAreCheckedByCodeAndAe1AlsoByCrc)
{
    TestDir dir;
    const FileTree tree = SampleTree();
    const QString zip = makeArchive(dir, makers()[7], tree);
    TZipHeaderInfo e = FindEntry(ReadDirectory(zip), QStringLiteral("sub\\mixed.bin"));
    ASSERT_EQ(e.aes->version, 2);
    EXPECT_EQ(e.crc32, 0u);
    EXPECT_TRUE(DecodeEntry(zip, e, kSecret).verified);
    // Only the in-memory header changes. As AE-1 the CRC counts, and the stored 0 does not match
    // the data, although the AES code is still right.
    e.aes->version = 1;
    EXPECT_FALSE(DecodeEntry(zip, e, kSecret).verified);
    // The CRC of the original content completes the AE-1 header, so both checks can succeed.
    e.crc32 = quint32(::crc32(0, reinterpret_cast<const uchar *>(tree["sub/mixed.bin"].constData()),
                             uInt(tree["sub/mixed.bin"].size())));
    EXPECT_TRUE(DecodeEntry(zip, e, kSecret).verified);
}

namespace {

// A source of several parts in memory.
class PartsSource : public IZipArchiveSource {
public:
    // Needs at least one part. cur_ is built from parts_[0], which works because parts_ is
    // declared before it and so is initialized first.
    explicit PartsSource(QList<QByteArray> parts) : parts_(std::move(parts)), cur_(parts_[0]) {}
    TStream &Stream() override { return cur_; }
    bool IsMultiPart() const override { return true; }
    // Moves on to the next part by assigning to cur_, so a reference obtained from Stream() stays
    // valid. Asking for a part behind the last one is reported as a premature end of the archive.
    void OpenNextPart() override
    {
        if (++index_ >= parts_.size())
            throw EFatalUnzipError(ZipResString(zmPrematureEnd));
        cur_ = TMemoryStream(parts_[index_]);
    }
    // Only counts the calls, so that a test can tell whether the decoder yields while it works.
    void YieldProcess() override { ++yields; }
    int yields = 0;

private:
    QList<QByteArray> parts_;
    int index_ = 0;
    TMemoryStream cur_;
};

// Builds a header in memory for the given content. The compressed size is a separate argument so
// that a test can announce a size of its choice. Sizes go into 32-bit fields, so the content must
// be smaller than 4 GiB.
TZipHeaderInfo headerFor(int method, const QByteArray &plain, qint64 compressedSize)
{
    TZipHeaderInfo h;
    h.compression_method = quint16(method);
    h.uncompressed_size = quint32(plain.size());
    h.compressed_size = quint32(compressedSize);
    h.crc32 = quint32(::crc32(0, reinterpret_cast<const uchar *>(plain.constData()), uInt(plain.size())));
    return h;
}

QByteArray rawDeflate(const QByteArray &plain)
{
    z_stream zs{};
    // Negative window bits give a raw deflate stream without zlib's header and checksum, which is
    // the form zip entries hold.
    deflateInit2(&zs, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // deflateBound gives the largest possible output for these settings, so the single deflate
    // call with Z_FINISH can complete. The buffer is then cut to total_out.
    QByteArray out(int(deflateBound(&zs, uLong(plain.size()))), Qt::Uninitialized);
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(plain.constData()));
    zs.avail_in = uInt(plain.size());
    zs.next_out = reinterpret_cast<Bytef *>(out.data());
    zs.avail_out = uInt(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(int(zs.total_out));
    deflateEnd(&zs);
    return out;
}

} // namespace

TEST(ZipData, DeflateStreamIsReadAcrossPartBoundaries)
{
    const QByteArray plain = MixedBytes(200000, 3);
    const QByteArray packed = rawDeflate(plain);
    // The parts hold 1000 bytes, 50000 bytes and the rest, so both borders fall inside the deflate
    // stream and the inflater has to carry its state over them.
    PartsSource source({packed.left(1000), packed.mid(1000, 50000), packed.mid(51000)});
    const TZipHeaderInfo h = headerFor(8, plain, packed.size());
    TZipEntryDecoder decoder(source, h);
    ASSERT_TRUE(decoder.CheckPassword({}));
    TMemoryStream out;
    const auto r = decoder.Decode(&out);
    EXPECT_TRUE(decoder.Verify(r));
    EXPECT_EQ(out.Data(), plain);
    EXPECT_GE(source.yields, int(packed.size() / kZipBigBlockSize) + 1); // once per input block
}

// The engines agree with zlib's CRC-32 however the data are cut, and the
// engine set for the test is the one the decoder uses.
TEST(ZipData, InflateEnginesGiveZlibsCrc)
{
    const QByteArray data = MixedBytes(300000, 9);
    const auto *bytes = reinterpret_cast<const uchar *>(data.constData());
    const quint32 expected = quint32(::crc32(0, bytes, uInt(data.size())));
    // The engine is a global setting. It is saved before the loop and put back after it, so later
    // tests run with the engine they were meant to use.
    const TZipInflateEngine testEngine = ZipInflateEngine();
    for (const TZipInflateEngine engine : ZipInflateEngines()) {
        SCOPED_TRACE(ZipInflateEngineName(engine));
        SetZipInflateEngine(engine);
        EXPECT_EQ(ZipCrc32(0, bytes, size_t(data.size())), expected);
        quint32 chained = 0;
        // Pieces grow as 1, 4, 13, 40 and so on, starting at offsets 0, 1, 5, 18. This covers
        // short and long runs at uneven addresses, and the last piece is clipped to what is left.
        for (qsizetype at = 0, piece = 1; at < data.size(); at += piece, piece = piece * 3 + 1)
            chained = ZipCrc32(chained, bytes + at, size_t(std::min(piece, data.size() - at)));
        EXPECT_EQ(chained, expected);
        // No data leave the running value unchanged, and the null pointer must not be read.
        EXPECT_EQ(ZipCrc32(0, nullptr, 0), 0u);
    }
    SetZipInflateEngine(testEngine);
    // Compares the engine found at the start of the test: zlib if the environment asks for it,
    // otherwise the first in the list.
    const bool zlibRun = qgetenv("VARNOK_TEST_ZIP_INFLATE") == "zlib";
    EXPECT_EQ(testEngine, zlibRun ? TZipInflateEngine::Zlib : ZipInflateEngines().first());
}

TEST(ZipData, OutputLimitsAndEarlyEnd)
{
    const QByteArray plain = MixedBytes(100000, 5);
    const QByteArray packed = rawDeflate(plain);
    {
        SCOPED_TRACE("stored data ending one byte early");
        TMemoryStream s(plain.left(plain.size() - 1));
        TSingleFileSource source(s);
        // The header announces 100000 bytes but the stream holds 99999, so the source runs dry
        // before the entry is complete.
        TZipEntryDecoder d(source, headerFor(0, plain, plain.size()));
        try {
            d.Decode(nullptr);
            ADD_FAILURE() << "no error";
        } catch (const EFatalUnzipError &e) {
            EXPECT_EQ(e.message(), QStringLiteral("Premature end of file reached"));
        }
    }
    {
        SCOPED_TRACE("deflated data larger than announced");
        TMemoryStream s(packed);
        TSingleFileSource source(s);
        TZipHeaderInfo h = headerFor(8, plain, packed.size());
        // The stream is intact and gives 100000 bytes, one more than announced, so the size limit
        // is the only thing that can stop it.
        h.uncompressed_size = quint32(plain.size() - 1);
        TZipEntryDecoder d(source, h);
        try {
            d.Decode(nullptr);
            ADD_FAILURE() << "no error";
        } catch (const EBiggerThanUncompressed &e) {
            EXPECT_EQ(e.message(), QStringLiteral("File is larger than uncompressed size!"));
        }
    }
    {
        SCOPED_TRACE("deflate stream cut short");
        TMemoryStream s(packed.left(packed.size() / 2));
        TSingleFileSource source(s);
        // The compressed size is halved along with the data, so the entry ends where the stream
        // does. This is an incomplete deflate stream and not a premature end of file, hence the
        // other exception.
        TZipEntryDecoder d(source, headerFor(8, plain, packed.size() / 2));
        EXPECT_THROW(d.Decode(nullptr), EZCompressionError);
    }
    {
        SCOPED_TRACE("empty stored entry");
        TMemoryStream s;
        TSingleFileSource source(s);
        TZipEntryDecoder d(source, headerFor(0, QByteArray(), 0));
        TMemoryStream out;
        const auto r = d.Decode(&out);
        // The CRC-32 of no bytes is 0, which is also what headerFor computed, so an empty entry
        // verifies.
        EXPECT_EQ(r.crc, 0u);
        EXPECT_EQ(r.bytes, 0u);
        EXPECT_TRUE(d.Verify(r));
    }
    {
        SCOPED_TRACE("a method without a decoder");
        TMemoryStream s(plain);
        TSingleFileSource source(s);
        TZipEntryDecoder d(source, headerFor(7, plain, plain.size()));
        const auto r = d.Decode(nullptr);
        // An unknown method is reported through the result and not by an exception. Callers have
        // to look at knownMethod or Verify.
        EXPECT_FALSE(r.knownMethod);
        EXPECT_FALSE(d.Verify(r));
    }
}

// The key derivation against RFC 6070 and, for a password longer than a
// hash block and keys of one to five hash blocks, against the library's own
// PBKDF2; with the processor's SHA extensions (where it has them) and without.
TEST(ZipData, KeyDerivationMatchesPbkdf2)
{
    struct Case {
        int iterations;
        const char *hex;
    } cases[] = {{1, "0c60c80f961f0e71f3a9b524af6012062fe037a6"},
                 {2, "ea6c014dc72d6f8ccd1ed92ace1d41f0d8de8957"},
                 {4096, "4b007901b765489abead49d926f721d065a429c1"}};
    // Also tells whether the processor has the extensions. Without them the first round is
    // skipped, as it would only repeat the portable one.
    const bool hasShaNi = SetZipShaNi(true);
    for (const bool shaNi : {true, false}) {
        if (shaNi && !hasShaNi)
            continue;
        SCOPED_TRACE(shaNi ? "SHA extensions" : "portable");
        SetZipShaNi(shaNi);
        for (const Case &c : cases) {
            uchar key[20];
            derive_key("password", reinterpret_cast<const uchar *>("salt"), 4, c.iterations, key, 20);
            EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(key), 20).toHex(), QByteArray(c.hex));
        }
        // Longer than SHA-1's 64-byte block, so HMAC has to hash the password first instead of
        // padding it.
        const QByteArray longPassword(100, 'k');
        const uchar salt[16] = {1, 2, 3};
        // The first three are what zip AES needs: two keys of 16, 24 or 32 bytes plus a 2-byte
        // verifier, as in 2 * 16 + 2 = 34. With 20-byte hashes the lengths take 2, 3, 4 and 5
        // blocks, and all but 100 end within a block.
        for (const int length : {34, 50, 66, 100}) {
            uchar mine[100], theirs[100];
            derive_key(longPassword, salt, 16, 1000, mine, length);
            PKCS5_PBKDF2_HMAC_SHA1(longPassword.constData(), int(longPassword.size()), salt, 16, 1000, length, theirs);
            EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(mine), length),
                      QByteArray(reinterpret_cast<const char *>(theirs), length));
        }
    }
    // The last round switched the extensions off for the whole process, so they are turned on
    // again for the tests that follow.
    SetZipShaNi(true);
}

// Keys derived ahead are handed out only for the entry, password, salt and
// strength they were made from, and equal the ones derived in place.
TEST(ZipData, AesKeysDerivedAheadMatchTheirEntryOnly)
{
    TestDir dir;
    // three bare local headers (name "n", no extra), each followed by a salt
    const QByteArray salts[3] = {QByteArray(16, 'a'), QByteArray(16, 'b'), QByteArray(8, 'c')};
    const int strengths[3] = {3, 3, 1};
    QByteArray file;
    std::vector<TZipAesKeyPrefetch::Entry> entries;
    for (int i = 0; i < 3; ++i) {
        // The offset is taken before the header is appended. With the format's 30-byte local
        // header, one name byte and the salt, the entries start at 0, 47 and 94.
        entries.push_back({quint64(file.size()), strengths[i]});
        QByteArray header(kLocalHeaderSize, '\0');
        const quint32 signature = ZipSignatures().local;
        std::memcpy(header.data(), &signature, 4);
        // Low byte of the name length. The extra length behind it stays 0, so the salt begins
        // right after the one-byte name.
        header[26] = 1;
        file += header + "n" + salts[i];
    }
    const QString path = dir.path() + QStringLiteral("/headers.bin");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(file);
    f.close();
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    ASSERT_GE(fd, 0);
    TZipAesKeyPrefetch keys(fd, ZipSignatures().local, "pw", entries, 2);
    ::close(fd); // the prefetch reads through its own handle
    // Take is called only after this returns, so the results below do not depend on how far the
    // derivation has got.
    keys.WaitIdle();

    const auto salt = [&](int i) { return reinterpret_cast<const uchar *>(salts[i].constData()); };
    for (int i : {1, 2}) {
        const int size = TZipAesCrypt::DerivedSize(strengths[i]);
        uchar ahead[TZipAesCrypt::kMaxDerivedSize], here[TZipAesCrypt::kMaxDerivedSize];
        ASSERT_TRUE(keys.Take(entries[size_t(i)].localHeaderOffset, "pw", salt(i), strengths[i], ahead)) << i;
        // The reference value, derived directly from the same password and salt. Both buffers have
        // the maximum size, and only the bytes this strength uses are compared.
        derive_key("pw", salt(i), SALT_LENGTH(strengths[i]), TZipAesCrypt::kIterations, here, size);
        EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(ahead), size), QByteArray(reinterpret_cast<const char *>(here), size));
    }
    uchar out[TZipAesCrypt::kMaxDerivedSize];
    // Each of the first three calls differs from its entry in a single point, so a match on the
    // offset alone would be noticed. Offset 7 lies inside the first header, where no entry starts.
    EXPECT_FALSE(keys.Take(entries[0].localHeaderOffset, "other", salt(0), 3, out)); // another password
    EXPECT_FALSE(keys.Take(entries[1].localHeaderOffset, "pw", salt(0), 3, out));     // another salt
    EXPECT_FALSE(keys.Take(entries[2].localHeaderOffset, "pw", salt(2), 2, out));     // another strength
    EXPECT_FALSE(keys.Take(7, "pw", salt(0), 3, out));                                // no entry there
}
