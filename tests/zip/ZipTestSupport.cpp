/*
 * Builds test archives with external tools and reads them back through the record and decoder
 * classes under test. A file tree is written to disk and packed by a tool; the directory reader
 * then yields entry headers, from which the data offset is worked out and an entry is decoded.
 * Other helpers change an archive in place, by encrypting entries again or altering one byte, and
 * append little-endian numbers for crafted records. Content comes from seeded generators, so it is
 * the same in each run. The inflate engine is chosen once, while static objects are initialised.
 */
#include "ZipTestSupport.h"
#include "zip/ZipInflate.h"
#include "zip/ZipStreams.h"

#include "platform/DriveTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace {

// VARNOK_TEST_ZIP_INFLATE=zlib runs a ZIP test program on the zlib engine,
// the one of builds without ISA-L (ctest runs them on each engine).
const bool zipTestEngineChosen = [] {
    // The variable exists for the side effect of its initialiser, which runs before main and so
    // before the first test inflates anything.
    if (qgetenv("VARNOK_TEST_ZIP_INFLATE") == "zlib")
        SetZipInflateEngine(TZipInflateEngine::Zlib);
    return true;
}();

} // namespace

void RunTool(const QString &program, const QStringList &args, const QString &folder, const QByteArray &input)
{
    QProcess p;
    p.setWorkingDirectory(folder);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8")); // names and passwords pass as UTF-8
    p.setProcessEnvironment(env);
    p.start(program, args);
    ASSERT_TRUE(p.waitForStarted()) << program.toStdString();
    if (!input.isEmpty())
        p.write(input);
    // Sends end of input, so a tool that reads its standard input does not wait forever. A failed
    // ASSERT here leaves only this function; the calling test carries on with its next statement.
    p.closeWriteChannel();
    ASSERT_TRUE(p.waitForFinished(600000));
    ASSERT_EQ(p.exitCode(), 0) << program.toStdString() << " " << args.join(QLatin1Char(' ')).toStdString() << "\n"
                               << p.readAllStandardError().toStdString();
}

void WriteTree(const QString &folder, const FileTree &tree)
{
    for (auto it = tree.begin(); it != tree.end(); ++it) {
        const QString path = folder + QLatin1Char('/') + it.key();
        if (it.key().endsWith(QLatin1Char('/'))) {
            QDir().mkpath(path);
            continue;
        }
        // Parent folders are created for each file, so a tree need not list them and the order of
        // its entries does not matter.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(it.value());
    }
}

QByteArray MixedBytes(int size, quint32 seed)
{
    QRandomGenerator rng(seed);
    QByteArray b;
    b.reserve(size);
    static const char *const words[] = {"backup ", "archive ", "folder ", "\xd1\x84\xd0\xb0\xd0\xb9\xd0\xbb ", "data\r\n"};
    while (b.size() < size) {
        // About one turn in four adds up to 64 random bytes and the others add a word, which mixes
        // parts that compress well with parts that do not.
        if (rng.bounded(4) == 0) {
            for (int i = 0; i < 64 && b.size() < size; ++i)
                b.append(char(rng.bounded(256)));
        } else {
            b.append(words[rng.bounded(5)]);
        }
    }
    // The last word may overshoot and is cut here, possibly inside a Cyrillic letter: for size 3,
    // "backup " ends up as "bac".
    b.resize(size);
    return b;
}

FileTree SampleTree()
{
    FileTree t;
    t[QStringLiteral("a.txt")] = "hello, archive\n";
    t[QStringLiteral("empty.txt")] = QByteArray();
    t[QStringLiteral("sub/mixed.bin")] = MixedBytes(300000, 7);
    t[QStringLiteral("sub/deeper/")] = QByteArray();
    t[QString::fromUtf8("sub/Привет.txt")] = QByteArray("\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82");
    return t;
}

std::vector<TZipHeaderInfo> ReadDirectory(const QString &zipFile)
{
    std::vector<TZipHeaderInfo> dir;
    auto s = TLFNFileStream::CreateFile(platform::FromHostPath(zipFile), 8192, false, fmOpenReadShareDenyWrite);
    TEndCentral end;
    EXPECT_TRUE(end.ReadFromStream(*s));
    s->Seek(qint64(end.DirectoryOffset()), soBeginning);
    for (quint64 i = 0; i < end.TotalEntries(); ++i) {
        TZipHeaderInfo h;
        if (!h.ReadCentralFromStream(*s)) {
            ADD_FAILURE() << "central header " << i << " not read";
            // Without this header's lengths the start of the next one is unknown, so the entries
            // read so far are returned.
            break;
        }
        // The reader stops right after the name, so the extra field and the comment must be
        // skipped to reach the next header.
        s->Seek(h.extra_field_length + h.file_comment_length, soCurrent);
        dir.push_back(h);
    }
    return dir;
}

TZipHeaderInfo FindEntry(const std::vector<TZipHeaderInfo> &dir, const QString &fullName)
{
    for (const TZipHeaderInfo &h : dir)
        if (h.FullName() == fullName)
            return h;
    ADD_FAILURE() << "no entry " << fullName.toStdString();
    return {};
}

qint64 DataOffset(const QString &zipFile, const TZipHeaderInfo &entry)
{
    QFile f(zipFile);
    f.open(QIODevice::ReadOnly);
    f.seek(qint64(entry.RelativeOffset()));
    const QByteArray h = f.read(kLocalHeaderSize);
    const auto *p = reinterpret_cast<const uchar *>(h.constData());
    // The name and extra lengths come from the local header, at offsets 26 and 28, since its extra
    // field may differ in length from the central one. With the header at 100, a 5-byte name and
    // 28 extra bytes, the data starts at 100 + 30 + 5 + 28 = 163.
    return qint64(entry.RelativeOffset()) + kLocalHeaderSize + GetLE16(p + 26) + GetLE16(p + 28);
}

DecodeOutcome DecodeEntry(const QString &zipFile, const TZipHeaderInfo &entry, const QList<QByteArray> &passwords)
{
    DecodeOutcome out;
    auto s = TLFNFileStream::CreateFile(platform::FromHostPath(zipFile), 8192, false, fmOpenReadShareDenyWrite);
    s->Seek(DataOffset(zipFile, entry), soBeginning);
    TSingleFileSource source(*s);
    TZipEntryDecoder decoder(source, entry);
    out.passwordOk = decoder.CheckPassword(passwords);
    // With a refused password nothing is decoded: verified stays false and data stays empty.
    if (!out.passwordOk)
        return out;
    TMemoryStream target;
    const TZipEntryDecoder::Result r = decoder.Decode(&target);
    out.verified = decoder.Verify(r);
    out.data = target.Data();
    return out;
}

void ReencryptEntries(const QString &zipFile, const QByteArray &oldPassword, const QByteArray &newPassword,
                      const QByteArray &other, bool otherPasses)
{
    QFile f(zipFile);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    // Changes are collected in bytes and written only after the loop, so ReadDirectory and
    // DataOffset keep seeing the original file on disk.
    for (const TZipHeaderInfo &e : ReadDirectory(zipFile)) {
        if (!e.IsEncrypted() || e.aes)
            continue;
        const qint64 at = DataOffset(zipFile, e);
        auto *data = reinterpret_cast<uchar *>(bytes.data() + at);
        const qint64 size = qint64(e.CompressedSize());
        const uchar check = TraditionalCheckByte(e.general_purpose_bit_flag, e.last_mod_file_date_time, e.crc32);
        TZipTraditionalCrypt old;
        ASSERT_TRUE(old.CheckHeader(oldPassword, data, check));
        // the keys go on after the header they checked
        QByteArray plain(reinterpret_cast<const char *>(data) + TZipTraditionalCrypt::kHeaderSize,
                         size - TZipTraditionalCrypt::kHeaderSize);
        old.decrypt_buff(reinterpret_cast<uchar *>(plain.data()), plain.size());
        // Seeds are tried until other behaves as asked. The check compares a single byte, so a
        // wrong password passes about once in 256 tries. The limit ends the search when no header
        // can do it, for example when other equals newPassword and is meant to fail.
        for (quint32 seed = 1;; ++seed) {
            ASSERT_LT(seed, 100000u);
            QRandomGenerator rng(seed);
            // All 12 bytes start as the check byte and the loop replaces the first 11, so the last
            // one keeps the value that the header check expects.
            QByteArray header(TZipTraditionalCrypt::kHeaderSize, char(check));
            for (int i = 0; i + 1 < header.size(); ++i)
                header[i] = char(rng.bounded(256));
            TZipTraditionalCrypt keys;
            keys.Init_Keys(newPassword);
            QByteArray cipher = header + plain;
            for (char &c : cipher) {
                // The plain byte is saved before it is overwritten, because the keys advance on
                // plain text, not on cipher text.
                const uchar p = uchar(c);
                c = char(p ^ keys.decrypt_byte());
                keys.update_keys(p);
            }
            TZipTraditionalCrypt probe;
            if (probe.CheckHeader(other, reinterpret_cast<const uchar *>(cipher.constData()), check) != otherPasses)
                continue;
            // Header and data are as long as before, so no offset or size in the archive changes
            // and the final write covers the old file exactly.
            bytes.replace(at, size, cipher);
            break;
        }
    }
    f.seek(0);
    f.write(bytes);
}

void PutLE16(QByteArray &b, quint16 v)
{
    // The low byte goes first, so 0x1234 becomes 34 12. The wider writers split their value and
    // call this order for each half, low half first.
    b.append(char(v & 0xFF));
    b.append(char(v >> 8));
}

void PutLE32(QByteArray &b, quint32 v)
{
    PutLE16(b, quint16(v));
    PutLE16(b, quint16(v >> 16));
}

void PutLE64(QByteArray &b, quint64 v)
{
    PutLE32(b, quint32(v));
    PutLE32(b, quint32(v >> 32));
}

void FlipByte(const QString &file, qint64 offset)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.seek(offset);
    char c = 0;
    f.getChar(&c);
    // Reading moved the position on by one, so it is set back to overwrite the same byte. XOR with
    // 0x55 changes four of the eight bits, so the byte always differs, and a second call restores
    // it.
    f.seek(offset);
    f.putChar(char(c ^ 0x55));
}
