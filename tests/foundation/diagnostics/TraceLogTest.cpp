#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/diagnostics/TraceLog.h"
#include "support/TempDir.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <ctime>
#include <vector>

namespace {

class TraceLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = GV.TraceLogFileName;
        GV.TraceLogFileName = dir_.file(QStringLiteral("work/trace.log"));
        SetSystemFormatSettings(TFormatSettings::FromLocale(QLocale(QStringLiteral("ru_RU"))));
    }
    void TearDown() override
    {
        GV.TraceLogFileName = saved_;
        ResetSystemFormatSettings();
    }
    QStringList lines() const
    {
        QString all = QString::fromUtf8(dir_.read(QStringLiteral("work/trace.log")));
        EXPECT_TRUE(all.isEmpty() || all.endsWith(QStringLiteral("\r\n")));
        QStringList l = all.split(QStringLiteral("\r\n"));
        l.removeLast();
        return l;
    }

    TestDir dir_;
    QString saved_;
};

} // namespace

TEST(TraceStamp, LocalesMillisecondsAndDayHalf)
{
    const TFormatSettings en = TFormatSettings::FromLocale(QLocale(QStringLiteral("en_US")));
    const TFormatSettings ru = TFormatSettings::FromLocale(QLocale(QStringLiteral("ru_RU")));
    EXPECT_EQ(TraceStamp(EncodeDateTime(2026, 12, 14, 13, 5, 7, 123), en), QStringLiteral("[12/14/2026 1:05:07.123] PM"));
    EXPECT_EQ(TraceStamp(EncodeDateTime(2026, 12, 14, 9, 5, 7, 7), en), QStringLiteral("[12/14/2026 9:05:07.007] AM"));
    EXPECT_EQ(TraceStamp(EncodeDateTime(2026, 12, 14, 13, 5, 7, 0), ru), QStringLiteral("[14.12.2026 13:05:07.000]"));
}

TEST(TraceStamp, CorrectENtimeMovesOnlyEnglishMarkers)
{
    EXPECT_EQ(CorrectENtime_forLog(QStringLiteral("[1/2/2026 1:05:07 PM.123]")), QStringLiteral("[1/2/2026 1:05:07.123] PM"));
    EXPECT_EQ(CorrectENtime_forLog(QStringLiteral("[1/2/2026 1:05:07 AM.123]")), QStringLiteral("[1/2/2026 1:05:07.123] AM"));
    EXPECT_EQ(CorrectENtime_forLog(QStringLiteral("[02.01.2026 13:05:07.123]")), QStringLiteral("[02.01.2026 13:05:07.123]"));
    EXPECT_EQ(GetLogFileName_ForDay(EncodeDateTime(2026, 3, 5)), QStringLiteral("BackupService_2026-03-05.log"));
}

TEST_F(TraceLogTest, LineFormatAndEmptyText)
{
    TraceLog(QStringLiteral("Привет <<< text"));
    TraceLog(QString());
    const QStringList l = lines();
    ASSERT_EQ(l.size(), 2);
    static const QRegularExpression stamp(QStringLiteral(R"(^\[\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d\.\d{3}\]  )"));
    EXPECT_TRUE(stamp.match(l[0]).hasMatch()) << l[0].toStdString();
    EXPECT_TRUE(l[0].endsWith(QStringLiteral("  Привет <<< text")));
    EXPECT_TRUE(stamp.match(l[1]).hasMatch());
    EXPECT_EQ(l[1].size(), stamp.match(l[1]).capturedLength()); // the stamp and two blanks only
}

// A value with line breaks in it cannot split a line or forge one.
TEST_F(TraceLogTest, LineBreaksOfValuesStayInTheirLine)
{
    TraceLog(QStringLiteral("name=a\r\n[01.01.2026 00:00:00.000]  forged\rb\nc"));
    TraceLogLines(QStringLiteral("first\r\nsecond\nthird"));
    const QStringList l = lines();
    ASSERT_EQ(l.size(), 4);
    EXPECT_TRUE(l[0].endsWith(QStringLiteral("  name=a [01.01.2026 00:00:00.000]  forged b c"))) << l[0].toStdString();
    EXPECT_TRUE(l[1].endsWith(QStringLiteral("  first")));
    EXPECT_TRUE(l[3].endsWith(QStringLiteral("  third")));
}

TEST_F(TraceLogTest, WriteFailureIsDroppedNotThrown)
{
    TraceLogRetrySettings() = {2, 1, 2, 1};
    dir_.write(QStringLiteral("blocker"), "a file where a folder should be");
    GV.TraceLogFileName = dir_.file(QStringLiteral("blocker/trace.log"));
    EXPECT_NO_THROW(TraceLog(QStringLiteral("lost")));
    GV.TraceLogFileName = QStringLiteral("/proc/version"); // exists, not writable
    EXPECT_NO_THROW(TraceLog(QStringLiteral("lost")));
    TraceLogRetrySettings() = {};
}

TEST_F(TraceLogTest, TraceIsNeverWrittenThroughALinkAndStaysOwnerOnly)
{
    const QString trace = dir_.file(QStringLiteral("work/trace.log"));
    const QByteArray host = QFile::encodeName(trace);
    auto mode = [&] {
        struct stat st {};
        return ::lstat(host.constData(), &st) == 0 ? st.st_mode : mode_t(0);
    };

    // A link planted where the trace goes: neither it nor its target is written.
    const QString target = dir_.write(QStringLiteral("other/secrets.txt"), "kept\n");
    QDir().mkpath(dir_.file(QStringLiteral("work")));
    ASSERT_TRUE(QFile::link(target, trace));
    TraceLog(QStringLiteral("password line"));
    EXPECT_EQ(dir_.read(QStringLiteral("other/secrets.txt")), QByteArray("kept\n"));
    EXPECT_TRUE(S_ISLNK(mode()));

    // A pipe nobody reads does not hold the writer up.
    QFile::remove(trace);
    ASSERT_EQ(::mkfifo(host.constData(), 0600), 0);
    QElapsedTimer timer;
    timer.start();
    TraceLog(QStringLiteral("into a pipe"));
    EXPECT_LT(timer.elapsed(), 1000);

    // A trace open to others is closed before the line goes in; a new one is made 0600.
    QFile::remove(trace);
    dir_.write(QStringLiteral("work/trace.log"), "");
    ::chmod(host.constData(), 0644);
    TraceLog(QStringLiteral("first"));
    EXPECT_EQ(mode() & 07777, 0600u);
    EXPECT_EQ(lines().size(), 1);
    QFile::remove(trace);
    const mode_t savedMask = ::umask(0);
    TraceLog(QStringLiteral("second"));
    ::umask(savedMask);
    EXPECT_EQ(mode() & 07777, 0600u);
}

TEST_F(TraceLogTest, ThreadsAndProcessesWriteWholeLines)
{
    const int perWriter = 1500;
    QProcess a, b;
    const QString writer = TestBinDir() + QStringLiteral("/trace_writer");
    a.start(writer, {GV.TraceLogFileName, QStringLiteral("procA"), QString::number(perWriter)});
    b.start(writer, {GV.TraceLogFileName, QStringLiteral("procB"), QString::number(perWriter)});
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < perWriter; ++i)
                TraceLog(QStringLiteral("thread%1 %2 ").arg(t).arg(i) + QString(150, QLatin1Char('y')));
        });
    for (auto &t : threads)
        t.join();
    ASSERT_TRUE(a.waitForFinished(60000));
    ASSERT_TRUE(b.waitForFinished(60000));

    static const QRegularExpression whole(QStringLiteral(
        R"(^\[[^\]]+\]  (?:thread\d \d+ y{150}|Updater: proc[AB] \d+ x{200})$)"));
    const QStringList l = lines();
    ASSERT_EQ(l.size(), 5 * perWriter);
    for (const QString &line : l)
        ASSERT_TRUE(whole.match(line).hasMatch()) << line.left(120).toStdString();
}

TEST_F(TraceLogTest, FileLargerThanEightMiBIsDeletedAtStart)
{
    dir_.write(QStringLiteral("work/trace.log"), QByteArray(kTraceLogMaxSize, 'a'));
    EXPECT_FALSE(DeleteTraceLogIfTooLarge());
    dir_.write(QStringLiteral("work/trace.log"), QByteArray(kTraceLogMaxSize + 1, 'a'));
    EXPECT_TRUE(DeleteTraceLogIfTooLarge());
    const QStringList l = lines();
    ASSERT_EQ(l.size(), 1);
    EXPECT_TRUE(l[0].endsWith(QStringLiteral("  DMCreate(0): \"trace.log\" deleted")));
}

// A burst keeps the file open and holds its lines: they reach the file in
// their order (a line larger than what is held too) when it ends, a new
// trace name takes the next lines after the earlier file got its own, and
// nothing stays open after it.
TEST_F(TraceLogTest, BurstWritesItsLinesInOrderAndClosesAfterwards)
{
    auto openTraces = [] {
        int n = 0;
        for (const QFileInfo &fd : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System | QDir::Files))
            n += fd.symLinkTarget().endsWith(QStringLiteral("trace.log")) ? 1 : 0;
        return n;
    };
    SetSystemFormatSettings(TFormatSettings::FromLocale(QLocale(QStringLiteral("en_US"))));
    const QString second = dir_.file(QStringLiteral("other/trace.log"));
    const QString large(100 * 1024, QLatin1Char('x'));
    QStringList traced;
    {
        const TTraceLogBurst burst;
        for (int i = 0; i < 3000; ++i) { // more than is held at once
            traced << (i == 1500 ? large : QStringLiteral("line %1").arg(i));
            TraceLog(traced.last());
        }
        {
            const TTraceLogBurst inner;
            TraceLog(QStringLiteral("two"));
            traced << QStringLiteral("two");
        }
        EXPECT_EQ(openTraces(), 1);
        GV.TraceLogFileName = second;
        TraceLog(QStringLiteral("elsewhere"));
        EXPECT_EQ(openTraces(), 1);
        EXPECT_EQ(lines().size(), traced.size()); // written before the file changed
    }
    EXPECT_EQ(openTraces(), 0);
    TraceLog(QStringLiteral("after"));

    static const QRegularExpression en(QStringLiteral(R"(^\[\d+/\d+/\d{4} \d+:\d\d:\d\d\.\d{3}\] [AP]M  (.*)$)"));
    QStringList written;
    for (const QString &line : lines()) {
        const QRegularExpressionMatch m = en.match(line);
        EXPECT_TRUE(m.hasMatch()) << line.left(80).toStdString();
        written << m.captured(1);
    }
    EXPECT_TRUE(written == traced) << written.size() << " lines";
    const QString other = QString::fromUtf8(dir_.read(QStringLiteral("other/trace.log")));
    EXPECT_TRUE(other.contains(QStringLiteral("  elsewhere\r\n")) && other.endsWith(QStringLiteral("  after\r\n")))
        << other.toStdString();
}

// A burst's stamps tell the local time, in a zone away from UTC and across
// the change of a second.
TEST_F(TraceLogTest, BurstStampsFollowTheLocalClock)
{
    const QByteArray savedZone = qgetenv("TZ");
    const bool hadZone = qEnvironmentVariableIsSet("TZ");
    qputenv("TZ", "Asia/Kathmandu"); // +05:45
    tzset();
    const TFormatSettings &fs = SystemFormatSettings();
    QStringList before, after;
    {
        const TTraceLogBurst burst;
        const int firstSecond = DecodeDateTime(NowDT()).second;
        QElapsedTimer waited;
        waited.start();
        // until a line is written in the next second
        for (bool next = false; !next && waited.elapsed() < 30000;) {
            const TDateTime now = NowDT();
            next = DecodeDateTime(now).second != firstSecond;
            before << TraceStamp(now, fs);
            TraceLog(QStringLiteral("tick"));
            after << TraceStamp(NowDT(), fs);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    if (hadZone)
        qputenv("TZ", savedZone);
    else
        qunsetenv("TZ");
    tzset();

    const QStringList l = lines();
    ASSERT_EQ(l.size(), before.size());
    EXPECT_NE(l.first().left(20), l.last().left(20)); // the seconds changed
    QStringList wrong;
    for (qsizetype i = 0; i < l.size(); ++i) {
        const QString stamp = l[i].left(before[i].size());
        // "[dd.mm.yyyy hh:nn:ss.zzz]" orders as text within one day
        if (before[i].left(11) == after[i].left(11) && !(before[i] <= stamp && stamp <= after[i]))
            wrong << before[i] + QLatin1Char(' ') + l[i] + QLatin1Char(' ') + after[i];
    }
    EXPECT_TRUE(wrong.isEmpty()) << wrong.size() << " lines, first: " << wrong.value(0).toStdString();
}

// Held lines reach the file once they are about 100 ms old, while the
// burst goes on (a program killed in a hang keeps them), and at once
// before a pause.
TEST_F(TraceLogTest, BurstLinesReachTheFileOnceTheyAreOld)
{
    const TTraceLogBurst burst;
    TraceLog(QStringLiteral("held"));
    QElapsedTimer waited;
    waited.start();
    while (lines().isEmpty() && waited.elapsed() < 60000)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(lines().size(), 1);
    EXPECT_TRUE(lines().first().endsWith(QStringLiteral("  held")));

    TraceLog(QStringLiteral("before a pause"));
    FlushTraceLog();
    ASSERT_EQ(lines().size(), 2);
    EXPECT_TRUE(lines().last().endsWith(QStringLiteral("  before a pause")));
}
