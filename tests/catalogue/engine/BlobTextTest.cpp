// The compressed text form and the text columns written and read with it.
#include "support/CatalogueFixture.h"

#include "catalogue/engine/BlobText.h"
#include "catalogue/engine/CompressedText.h"
#include "catalogue/engine/RunSQLite.h"

#include <QtEndian>

namespace {

// Decompressed by Qt's own zlib reader, which wants the size in front.
QByteArray inflateIndependently(const QByteArray &zlibStream, quint32 expectedSize)
{
    QByteArray withSize(4, Qt::Uninitialized);
    qToBigEndian(expectedSize, withSize.data());
    return qUncompress(withSize + zlibStream);
}

// The error that reading the first row's compressed "log" column raises.
QString logColumnError(TSQLiteConnection *cn)
{
    std::unique_ptr<TSQLiteQuery> qr;
    if (!RunSQLite(cn, QStringLiteral("SELECT * FROM Log"), true, qr, false, false))
        return QStringLiteral("the rows cannot be read");
    try {
        BLOB_to_TEXT(*qr, QStringLiteral("log"));
    } catch (const QKError &e) {
        return e.message();
    }
    return QStringLiteral("nothing raised");
}

} // namespace

TEST(CompressedText, LinesBecomeCRLFAndTheFormIsUTF8WithBOMInZlib)
{
    struct Case {
        QString text;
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
        const QByteArray expected = QByteArray("\xEF\xBB\xBF") + c.lines.toUtf8();
        EXPECT_EQ(inflateIndependently(stream, quint32(expected.size())), expected);

        QString back;
        ZLibDecompressString(stream, back, error);
        EXPECT_TRUE(error.isEmpty());
        EXPECT_EQ(back, c.lines);
    }
}

TEST(CompressedText, LargeTextsGoThroughTheChunks)
{
    QString text;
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

    ZLibDecompressString(QByteArray("not zlib at all"), text, error);
    EXPECT_TRUE(error.startsWith(QStringLiteral("ZlibDecompressString(1): "))) << error.toStdString();
    ZLibDecompressString(stream.left(stream.size() / 2), text, error);
    EXPECT_TRUE(error.startsWith(QStringLiteral("ZlibDecompressString(1): "))) << error.toStdString();
    EXPECT_TRUE(text.isEmpty());

    // Valid zlib, but the bytes are not UTF-8.
    QByteArray latin = qCompress(QByteArray("caf\xE9"));
    ZLibDecompressString(latin.mid(4), text, error);
    EXPECT_TRUE(error.startsWith(QStringLiteral("ZlibDecompressString(2): "))) << error.toStdString();

    // A text UTF-8 cannot carry (a lone surrogate).
    ZlibCompressString(QString(QChar(0xD800)), stream, error);
    EXPECT_TRUE(error.startsWith(QStringLiteral("ZlibCompressString(1): "))) << error.toStdString();
}

TEST(CompressedText, TextAndStream)
{
    QByteArray stream("old");
    TextToStream(QString(), stream);
    EXPECT_TRUE(stream.isEmpty());
    TextToStream(QStringLiteral("x\ny"), stream);
    EXPECT_EQ(stream, QByteArray("\xEF\xBB\xBFx\r\ny\r\n"));
    EXPECT_EQ(StreamToText(stream), QStringLiteral("x\r\ny\r\n"));
    EXPECT_EQ(StreamToText(QByteArray("a\nb")), QStringLiteral("a\r\nb\r\n"));
    EXPECT_EQ(StreamToText(QByteArray()), QString());
}

TEST_F(CatalogueTest, BlobTextColumnsWrittenAndReadBack)
{
    ASSERT_TRUE(RunSQLite(cn_.get(), QStringLiteral("INSERT INTO Log (id, task_id) VALUES (1, 5), (2, 5), (3, 6)"), true, false));
    const QString log = QStringLiteral("Error: нет доступа\nInfo: 'готово'");

    ASSERT_TRUE(UpdateBlobText(cn_.get(), QStringLiteral("Log"), QStringLiteral("log"), QStringLiteral("task_id=5"), log, true));
    ASSERT_TRUE(UpdateBlobText(cn_.get(), QStringLiteral("Log"), QStringLiteral("log"), QStringLiteral("id=3"), log, false));
    EXPECT_EQ(scalar(QStringLiteral("SELECT group_concat(typeof(log)) FROM Log")).toString(), QStringLiteral("blob,blob,text"));

    std::unique_ptr<TSQLiteQuery> qr;
    ASSERT_TRUE(RunSQLite(cn_.get(), QStringLiteral("SELECT * FROM Log ORDER BY id"), true, qr, false, false));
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
    ASSERT_LT(stream.size(), 20000);
    EXPECT_EQ(MaxDecompressedTextBytes(), 256LL * 1024 * 1024);
    ZLibDecompressString(stream, text, error, 1024 * 1024);
    EXPECT_EQ(error, QStringLiteral("ZlibDecompressString(3): the text is longer than 1048576 bytes"));
    EXPECT_TRUE(text.isEmpty());
    ZLibDecompressString(stream, text, error, 4 * 1024 * 1024);
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(text.size(), big.size() + 2); // CR LF added

    ASSERT_TRUE(RunSQLite(cn_.get(), QStringLiteral("INSERT INTO Log (id) VALUES (1)"), true, false));
    ASSERT_TRUE(UpdateBlobText(cn_.get(), QStringLiteral("Log"), QStringLiteral("log"), QStringLiteral("id=1"), big, true));
    dir_.write(QStringLiteral("VarnokBackup.conf"), QStringLiteral("[Settings]\nCatalogueKey=\"%1\"\nMaxTextColumnMB=2\n").arg(kTestKey).toUtf8());
    EXPECT_EQ(MaxDecompressedTextBytes(), 2LL * 1024 * 1024);
    EXPECT_EQ(logColumnError(cn_.get()),
              QStringLiteral("BLOB_to_TEXT(log): ZlibDecompressString(3): the text is longer than 2097152 bytes"));
}
