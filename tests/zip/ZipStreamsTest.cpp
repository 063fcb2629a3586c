// The buffered stream against a plain memory model, and its error texts.
#include "zip/ZipErrors.h"
#include "zip/ZipStreams.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

// Random reads, writes and seeks through a small buffer give the same
// bytes and positions as the same operations on an unbuffered stream.
TEST(ZipStreams, BufferedStreamBehavesLikeTheStreamBelow)
{
    // Fixed seeds make every run repeatable, and the seed and operation number in the messages
    // tell which step to replay.
    for (quint32 seed = 1; seed <= 20; ++seed) {
        QRandomGenerator rng(seed);
        QByteArray start(3000, Qt::Uninitialized);
        for (char &c : start)
            c = char(rng.bounded(256));
        TMemoryStream model(start);
        auto *below = new TMemoryStream(start);
        {
            // With 64 bytes of buffer and operations of up to 199, some stay inside the buffer and
            // others span it several times. The false leaves below to the test, which reads its
            // data after this scope has ended and the buffer has been flushed.
            TS_BufferStream buffered(below, 64, false);
            for (int op = 0; op < 400; ++op) {
                const int kind = int(rng.bounded(4));
                const qint64 n = rng.bounded(200);
                if (kind == 0) {
                    QByteArray a(n, 0), b(n, 0);
                    // Both arrays start zeroed, so they can be compared whole even when the read
                    // comes up short at the end.
                    ASSERT_EQ(buffered.Read(b.data(), n), model.Read(a.data(), n)) << seed << ":" << op;
                    ASSERT_EQ(a, b) << seed << ":" << op;
                } else if (kind == 1) {
                    QByteArray data(n, char('a' + op % 26));
                    ASSERT_EQ(buffered.Write(data.constData(), n), model.Write(data.constData(), n));
                } else if (kind == 2) {
                    // The + 1 makes the end itself a possible target, so later writes can extend
                    // the stream and later reads find nothing.
                    const qint64 to = rng.bounded(int(model.GetSize()) + 1);
                    ASSERT_EQ(buffered.Seek(to, soBeginning), model.Seek(to, soBeginning));
                } else {
                    const int b = buffered.ReadByte();
                    uchar m;
                    ASSERT_EQ(b, model.Read(&m, 1) == 1 ? int(m) : -1);
                }
                ASSERT_EQ(buffered.Position(), model.Position());
            }
            ASSERT_EQ(buffered.GetSize(), model.GetSize());
        }
        EXPECT_EQ(below->Data(), model.Data()) << seed; // everything written reached the stream below
        delete below;
    }
}

TEST(ZipStreams, PutBackAndErrors)
{
    TS_BufferStream s(new TMemoryStream(QByteArray("abcdef")), 16, true);
    // Nothing has been read yet, so there is no place for a byte to go back to.
    EXPECT_THROW(s.PutBack('x'), EFileStreamError);
    EXPECT_EQ(s.ReadByte(), 'a');
    EXPECT_EQ(s.ReadByte(), 'b');
    // The byte put back differs from the one read, which shows that the next read returns the new
    // byte.
    s.PutBack('B');
    EXPECT_EQ(s.ReadByte(), 'B');
    EXPECT_EQ(s.ReadByte(), 'c');
    try {
        // 7 is not a seek origin. ADD_FAILURE is reached only if the call does not throw.
        s.Seek(0, 7);
        ADD_FAILURE();
    } catch (const EFileStreamError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Invalid seek origin (7)"));
    }
    s.Seek(0, soEnd);
    EXPECT_TRUE(s.IsEof());
    EXPECT_EQ(s.ReadByte(), -1);
    // The end state follows the position, so stepping back one byte clears it.
    s.Seek(-1, soEnd);
    EXPECT_FALSE(s.IsEof());
}
