// Retried text files: reading, rewriting and appending, a second writer
// holding the file, and the error texts after the last attempt.
#include "support/FileOpsSupport.h"

#include "foundation/diagnostics/Diagnostics.h"
#include "foundation/files/TextFiles.h"

#include <QElapsedTimer>
#include <QProcess>
#include <cerrno>

namespace {

class TextFilesTest : public ::testing::Test {
protected:
    // The retry settings are shared by the whole program; without this the short ones of the last
    // test would reach others.
    void TearDown() override { TextFileRetrySettings() = TextFileRetries{}; }
    TestDir dir_;
};

} // namespace

TEST_F(TextFilesTest, WrittenLinesAreReadBackAndAppended)
{
    const QString name = Prog(dir_.file(QStringLiteral("list.txt")));
    TTextFile f;
    // Success must empty the text, since callers tell failure from success by it alone.
    QString error = QStringLiteral("unset");
    TryAssignFile(name, f, error);
    EXPECT_TRUE(error.isEmpty());
    TryOpenFile(f, kTextFileRewrite, error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    // Letters outside ASCII show that lines are stored as UTF-8; the bytes compared below also fix
    // CR LF line ends and no byte order mark.
    EXPECT_TRUE(f.WriteLn(QStringLiteral("первая")));
    EXPECT_TRUE(f.WriteLn(QStringLiteral("second")));
    TryCloseFile(f, error);
    EXPECT_TRUE(error.isEmpty());
    // The file is not assigned again: f keeps its name after closing and can be reopened in
    // another mode.
    TryOpenFile(f, kTextFileAppend, error);
    EXPECT_TRUE(f.WriteLn(QStringLiteral("third")));
    TryCloseFile(f, error);
    EXPECT_EQ(dir_.read(QStringLiteral("list.txt")), QStringLiteral("первая\r\nsecond\r\nthird\r\n").toUtf8());

    TryOpenFile(f, kTextFileReset, error);
    // The refused write must not move the reading position, as all three lines are still read
    // below.
    EXPECT_FALSE(f.WriteLn(QStringLiteral("no"))) << "opened for reading";
    QStringList lines;
    QString line;
    while (f.ReadLn(line))
        lines << line;
    EXPECT_EQ(lines, (QStringList{QStringLiteral("первая"), QStringLiteral("second"), QStringLiteral("third")}));
    EXPECT_TRUE(f.Eof());
    TryCloseFile(f, error);

    // Opening for rewrite is enough to drop the old content, even when nothing is written.
    TryOpenFile(f, kTextFileRewrite, error);
    TryCloseFile(f, error);
    EXPECT_EQ(dir_.read(QStringLiteral("list.txt")), QByteArray()) << "rewrite empties the file";
}

TEST_F(TextFilesTest, AppendWaitsForASecondWriterToLetGo)
{
    const QString host = dir_.write(QStringLiteral("shared.txt"), "first\r\n");
    QProcess writer;
    // flock runs the command only once it has the exclusive lock, so the word "locked" proves that
    // the file is held. It lets go when the command ends, about 0.5 s later.
    writer.start(QStringLiteral("flock"),
                 {QStringLiteral("-x"), host, QStringLiteral("-c"), QStringLiteral("echo locked; sleep 0.5")});
    ASSERT_TRUE(writer.waitForReadyRead(5000)) << "the other writer holds the file";
    TTextFile f;
    QString error;
    TryAssignFile(Prog(host), f, error);
    QElapsedTimer timer;
    timer.start();
    TryOpenFile(f, kTextFileAppend, error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    // Part of the 500 ms may pass before the timer starts, so only 300 ms are demanded.
    EXPECT_GE(timer.elapsed(), 300) << "the first attempts met the other writer";
    f.WriteLn(QStringLiteral("second"));
    TryCloseFile(f, error);
    writer.waitForFinished();
    EXPECT_EQ(dir_.read(host), QByteArray("first\r\nsecond\r\n"));
}

TEST_F(TextFilesTest, TheLastAttemptsErrorIsReported)
{
    // Short settings let the failing calls use up their attempts quickly; the texts below carry
    // the number of the last one, 10.
    TextFileRetrySettings() = {10, 1, 1, 1};
    TTextFile f;
    QString error;
    const QString unknown = QStringLiteral("<NO SUCH VOLUME>:\\x.txt");
    // A volume label that cannot be resolved already fails at assigning, before any open.
    TryAssignFile(unknown, f, error);
    EXPECT_EQ(error, QStringLiteral("TryAssignFile FileName=") + unknown + QStringLiteral(" (i=10). I/O Error: ")
                         + MySysErrorMessage(ENOENT));
    TryAssignFile(Prog(dir_.file(QStringLiteral("missing.txt"))), f, error);
    // Append does not create a missing file, unlike rewrite in the first test.
    TryOpenFile(f, kTextFileAppend, error);
    EXPECT_EQ(error, QStringLiteral("TryOpenFile act=Append (i=10). I/O Error: ") + MySysErrorMessage(ENOENT));
    TryOpenFile(f, kTextFileReset, error);
    EXPECT_EQ(error, QStringLiteral("TryOpenFile act=Reset (i=10). I/O Error: ") + MySysErrorMessage(ENOENT));
    // Neither open succeeded, so there is nothing to close and the error is that of a bad
    // descriptor.
    TryCloseFile(f, error);
    EXPECT_EQ(error, QStringLiteral("TryCloseFile (i=10). I/O Error: ") + MySysErrorMessage(EBADF));
}
