// The compressed text form and the text columns written and read with it.
#include "support/CatalogueFixture.h"
#include "support/QtInflate.h"

#include "catalogue/engine/BlobText.h"
#include "catalogue/engine/CompressedText.h"
#include "catalogue/engine/CompressedTextTail.h"
#include "catalogue/engine/RunSQLite.h"


namespace {

// The error that reading the first row's compressed "log" column raises.
QString logColumnError(TSQLiteConnection *cn)
{
    std::unique_ptr<TSQLiteQuery> qr;
    // A failed SELECT gets a text of its own, so a comparison with an expected message shows that
    // the column was not reached at all.
    if (!RunSQLite(cn, QStringLiteral("SELECT * FROM Log"), true, qr, false, false))
        return QStringLiteral("the rows cannot be read");
    try {
        BLOB_to_TEXT(*qr, QStringLiteral("log"));
    } catch (const QKError &e) {
        return e.message();
    }
    // A column that reads without error also returns words instead of an empty string, so the
    // failed comparison in the caller says what happened.
    return QStringLiteral("nothing raised");
}

} // namespace

TEST(CompressedText, LinesBecomeCRLFAndTheFormIsUTF8WithBOMInZlib)
{
    struct Case {
        QString text;
        // "a\rb\n\nc" shows the rules together: a lone CR and a lone LF each end a line, the blank
        // line stays, and the last line gets the end it lacks, which makes four lines. "\n" is one
        // empty line, not two.
        QString lines;
    } cases[] = {
        {QStringLiteral("a"), QStringLiteral("a\r\n")},
        {QStringLiteral("a\nb"), QStringLiteral("a\r\nb\r\n")},
        {QStringLiteral("a\r\nb\r\n"), QStringLiteral("a\r\nb\r\n")},
        {QStringLiteral("a\rb\n\nc"), QStringLiteral("a\r\nb\r\n\r\nc\r\n")},
        {QStringLiteral("\n"), QStringLiteral("\r\n")},
        {QStringLiteral("Журнал: ошибок нет"), QStringLiteral("Журнал: ошибок нет\r\n")},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ToCRLFLines(c.text), c.lines);
        QByteArray stream;
        QString error;
        ZlibCompressString(c.text, stream, error);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        EXPECT_EQ(quint8(stream[0]), 0x78); // RFC 1950 header, default level
        EXPECT_EQ(quint8(stream[1]), 0x9C);
        // For "a" the unpacked bytes are EF BB BF 61 0D 0A. They are checked with QtInflate as
        // well as by reading back, because a mistake shared by the compressing and decompressing
        // functions would cancel out in a round trip.
        const QByteArray expected = QByteArray("\xEF\xBB\xBF") + c.lines.toUtf8();
        EXPECT_EQ(QtInflate(stream, quint32(expected.size())), expected);

        QString back;
        ZLibDecompressString(stream, back, error);
        EXPECT_TRUE(error.isEmpty());
        // The mark at the front is not part of the text read back, and the line ends stay CR LF
        // whatever the original had.
        EXPECT_EQ(back, c.lines);
    }
}

TEST(CompressedText, LargeTextsGoThroughTheChunks)
{
    QString text;
    // This makes between four and five million characters. The Cyrillic letters take two bytes
    // each in UTF-8, so a chunk may end in the middle of one; comparing the whole text would show
    // a letter broken there.
    for (int i = 0; i < 120000; ++i)
        text += QStringLiteral("Info: file %1 copied, размер %2\n").arg(i).arg(i * 7);
    QByteArray stream;
    QString error, back;
    ZlibCompressString(text, stream, error);
    ASSERT_TRUE(error.isEmpty());
    EXPECT_LT(stream.size(), text.size());
    ZLibDecompressString(stream, back, error);
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(back, ToCRLFLines(text));
}

TEST(CompressedText, BrokenStreamsGiveTheirErrors)
{
    QByteArray stream;
    QString error, text;
    ZlibCompressString(QStringLiteral("some text that is long enough to be cut"), stream, error);

    // The number in brackets tells which step failed: 1 is the unpacking, 2 the conversion from
    // UTF-8, and 3, tested further down, the size limit.
    ZLibDecompressString(QByteArray("not zlib at all"), text, error);
    EXPECT_TRUE(error.startsWith(QStringLiteral("ZlibDecompressString(1): "))) << error.toStdString();
    // The first half has a good header and good data and then breaks off, so the error can come
    // only when the input runs out. What was unpacked until then must not be handed out as text.
    ZLibDecompressString(stream.left(stream.size() / 2), text, error);
    EXPECT_TRUE(error.startsWith(QStringLiteral("ZlibDecompressString(1): "))) << error.toStdString();
    EXPECT_TRUE(text.isEmpty());

    // Valid zlib, but the bytes are not UTF-8.
    QByteArray latin = qCompress(QByteArray("caf\xE9"));
    // qCompress puts four bytes with the length before the zlib stream, and mid(4) takes them off.
    // E9 announces a UTF-8 sequence of three bytes, but the data ends there.
    ZLibDecompressString(latin.mid(4), text, error);
    EXPECT_TRUE(error.startsWith(QStringLiteral("ZlibDecompressString(2): "))) << error.toStdString();

    // A text UTF-8 cannot carry (a lone surrogate).
    ZlibCompressString(QString(QChar(0xD800)), stream, error);
    EXPECT_TRUE(error.startsWith(QStringLiteral("ZlibCompressString(1): "))) << error.toStdString();
}

TEST(CompressedText, TextAndStream)
{
    // The stream starts with old content to show that an empty text clears it, and that no mark is
    // written for a text without content.
    QByteArray stream("old");
    TextToStream(QString(), stream);
    EXPECT_TRUE(stream.isEmpty());
    TextToStream(QStringLiteral("x\ny"), stream);
    // The x may follow \xBF directly because it is no hex digit. A letter from a to f in its place
    // would be read as part of the escape.
    EXPECT_EQ(stream, QByteArray("\xEF\xBB\xBFx\r\ny\r\n"));
    EXPECT_EQ(StreamToText(stream), QStringLiteral("x\r\ny\r\n"));
    // Bytes without the mark are read too, and their line ends are brought to CR LF in the same
    // way.
    EXPECT_EQ(StreamToText(QByteArray("a\nb")), QStringLiteral("a\r\nb\r\n"));
    EXPECT_EQ(StreamToText(QByteArray()), QString());
}

TEST_F(CatalogueTest, BlobTextColumnsWrittenAndReadBack)
{
    // Two rows share task 5, so one condition updates both, while row 3 is left for the
    // uncompressed form.
    ASSERT_TRUE(RunSQLite(cn_.get(), QStringLiteral("INSERT INTO Log (id, task_id) VALUES (1, 5), (2, 5), (3, 6)"), true, false));
    // The apostrophes would end an SQL literal if the text went into the statement as it is.
    const QString log = QStringLiteral("Error: нет доступа\nInfo: 'готово'");

    // The last argument chooses the form: true stores the compressed blob, false the plain text.
    ASSERT_TRUE(UpdateBlobText(cn_.get(), QStringLiteral("Log"), QStringLiteral("log"), QStringLiteral("task_id=5"), log, true));
    ASSERT_TRUE(UpdateBlobText(cn_.get(), QStringLiteral("Log"), QStringLiteral("log"), QStringLiteral("id=3"), log, false));
    EXPECT_EQ(scalar(QStringLiteral("SELECT group_concat(typeof(log)) FROM Log")).toString(), QStringLiteral("blob,blob,text"));

    std::unique_ptr<TSQLiteQuery> qr;
    ASSERT_TRUE(RunSQLite(cn_.get(), QStringLiteral("SELECT * FROM Log ORDER BY id"), true, qr, false, false));
    // Row 1 went through the compressed form and comes back with CR LF and a final line end. Row
    // 3, read next, keeps its single LF.
    EXPECT_EQ(BLOB_to_TEXT(*qr, QStringLiteral("log")), QStringLiteral("Error: нет доступа\r\nInfo: 'готово'\r\n"));
    qr->Last();
    EXPECT_EQ(BLOB_to_TEXT(*qr, QStringLiteral("log")), log) << "a plain text column is the text";

    // An empty text writes NULL, which reads as the empty text.
    ASSERT_TRUE(UpdateBlobText(cn_.get(), QStringLiteral("Log"), QStringLiteral("log"), QStringLiteral("id=1"), QString(), true));
    EXPECT_EQ(scalar(QStringLiteral("SELECT typeof(log) FROM Log WHERE id=1")).toString(), QStringLiteral("null"));
    ASSERT_TRUE(RunSQLite(cn_.get(), QStringLiteral("SELECT * FROM Log WHERE id=1"), true, qr, false, false));
    EXPECT_EQ(BLOB_to_TEXT(*qr, QStringLiteral("log")), QString());
}

TEST_F(CatalogueTest, CorruptCompressedColumnIsReportedNotReadAsEmpty)
{
    // The blob opens with the same 78 9C header as a good stream, and the data behind it does not
    // unpack.
    ASSERT_TRUE(RunSQLite(cn_.get(), QStringLiteral("INSERT INTO Log (id, log) VALUES (1, x'789C0102030405')"), true, false));
    const QString error = logColumnError(cn_.get());
    EXPECT_TRUE(error.startsWith(QStringLiteral("BLOB_to_TEXT(log): ZlibDecompressString(1): "))) << error.toStdString();
}

// A stream of a few kilobytes can unpack to gigabytes: the text stops at the
// limit with an error, read from the installation's settings.
TEST_F(CatalogueTest, DecompressionStopsAtTheLimit)
{
    const QString big = QString(3 * 1024 * 1024, QLatin1Char('a'));
    QByteArray stream;
    QString error, text;
    ZlibCompressString(big, stream, error);
    // Three megabytes of one letter pack to less than 20000 bytes, so the size of the stream says
    // nothing about the size of the text.
    ASSERT_LT(stream.size(), 20000);
    EXPECT_EQ(MaxDecompressedTextBytes(), 256LL * 1024 * 1024);
    ZLibDecompressString(stream, text, error, 1024 * 1024);
    EXPECT_EQ(error, QStringLiteral("ZlibDecompressString(3): the text is longer than 1048576 bytes"));
    EXPECT_TRUE(text.isEmpty());
    // The text needs 3145728 letters, two bytes of line end and three of mark, which is within
    // 4194304.
    ZLibDecompressString(stream, text, error, 4 * 1024 * 1024);
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(text.size(), big.size() + 2); // CR LF added

    ASSERT_TRUE(RunSQLite(cn_.get(), QStringLiteral("INSERT INTO Log (id) VALUES (1)"), true, false));
    ASSERT_TRUE(UpdateBlobText(cn_.get(), QStringLiteral("Log"), QStringLiteral("log"), QStringLiteral("id=1"), big, true));
    // The text is stored while the limit is still 256 MB and read under 2 MB. The key is written
    // along with the limit because it is read from the same settings file.
    dir_.write(QStringLiteral("VarnokBackup.conf"), QStringLiteral("[Settings]\nCatalogueKey=\"%1\"\nMaxTextColumnMB=2\n").arg(kTestKey).toUtf8());
    EXPECT_EQ(MaxDecompressedTextBytes(), 2LL * 1024 * 1024);
    EXPECT_EQ(logColumnError(cn_.get()),
              QStringLiteral("BLOB_to_TEXT(log): ZlibDecompressString(3): the text is longer than 2097152 bytes"));
}

namespace {

// About a megabyte of lines that compress to many deflate blocks.
QString ManyBlocksText()
{
    QString text;
    quint32 x = 12345;
    for (int i = 0; i < 40000; ++i) {
        // The unsigned product wraps at 32 bits, and the fixed start value gives the same text in
        // each run. The shift drops the low bits, which repeat after short periods in such a
        // generator.
        x = x * 1103515245u + 12345u;
        text += QStringLiteral("line %1 value %2\r\n").arg(i).arg(x >> 8);
    }
    return text;
}

} // namespace

// A new text that keeps the beginning of a stored one: its stream reuses
// the stored bits up to a block before the kept part and is one zlib stream
// of the new text, also when the reader let go of what comes before.
TEST(MarkedStream, KeepsTheBeginningsBitsAndDeflatesTheRest)
{
    const QString text = ManyBlocksText();
    QByteArray stream;
    QString error;
    ZlibCompressString(text, stream, error);
    ASSERT_TRUE(error.isEmpty());
    const QByteArray bytes = QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    const QByteArray big = QByteArray("new tail\r\n").repeated(30000);
    struct Case {
        // Counts bytes of the unpacked UTF-8, mark included: 3 keeps just the mark, and 0 drops
        // even that.
        qsizetype keep;
        QByteArray rest;
        bool letGo; // the reader lets go of the text before keep
    };
    const QList<Case> cases = {
        {0, "only new\r\n", false},
        {3, big, false},
        {bytes.size() / 2, "changed\r\n", false},
        {bytes.size() / 2 + 17, big, true},
        {bytes.size() - 5, "\r\n", true},
        {bytes.size(), {}, true},
        {bytes.size(), big, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keep);
        TMarkedStream marked;
        qsizetype lowestHeld = 0;
        // The reader sets keepFrom to the first byte it still needs, and "at" tells where the
        // bytes now held begin. An "at" above zero therefore proves that the beginning was
        // dropped.
        const auto reader = [&](QByteArrayView, qsizetype at, qsizetype &keepFrom) {
            keepFrom = c.letGo ? c.keep : 0;
            lowestHeld = std::max(lowestHeld, at);
            return true;
        };
        ASSERT_TRUE(marked.Read(stream, 1 << 30, reader));
        if (c.letGo && c.keep > bytes.size() / 2) {
            EXPECT_GT(lowestHeld, 0); // the bytes before were let go
        }
        const QByteArray expected = bytes.first(c.keep) + c.rest;
        // WithTail gets neither the stream nor the old text and works from what Read has marked,
        // so Read must have succeeded before.
        const QByteArray updated = marked.WithTail(c.keep, c.rest);
        ASSERT_FALSE(updated.isEmpty());
        EXPECT_EQ(QtInflate(updated, quint32(expected.size())), expected);
        // With the cut past the middle, the last block start before it lies well beyond the first
        // third, so that third must be the same byte for byte.
        if (c.keep > bytes.size() / 2) { // the stored bits were reused
            EXPECT_EQ(updated.first(stream.size() / 3), stream.first(stream.size() / 3));
        }
    }
}

// A stream that today's reader refuses is refused here too, and a reader
// can stop the reading.
TEST(MarkedStream, RefusesDamagedStreams)
{
    QByteArray stream;
    QString error;
    ZlibCompressString(ManyBlocksText(), stream, error);
    QByteArray flipped = stream;
    flipped[flipped.size() / 2] = char(flipped[flipped.size() / 2] ^ 0x24);
    // The stream ends with the checksum of the unpacked bytes, so this one unpacks fully and fails
    // at the very last step.
    QByteArray badCheck = stream;
    badCheck[badCheck.size() - 1] = char(badCheck[badCheck.size() - 1] ^ 1);
    const auto all = [](QByteArrayView, qsizetype, qsizetype &keepFrom) {
        keepFrom = 0;
        return true;
    };
    TMarkedStream marked;
    EXPECT_TRUE(marked.Read(stream, 1 << 30, all));
    // Cutting nine bytes removes the four of the checksum and some of the data, and a single byte
    // after the end is refused too. The object has just read a good stream, so that success must
    // not carry over.
    for (const QByteArray &bad : {flipped, badCheck, stream.first(stream.size() - 9), stream + "x", QByteArray("text")})
        EXPECT_FALSE(marked.Read(bad, 1 << 30, all));
    EXPECT_FALSE(marked.Read(stream, 100000, all)); // longer than allowed
    EXPECT_FALSE(marked.Read(stream, 1 << 30, [](QByteArrayView, qsizetype, qsizetype &) { return false; }));
}
