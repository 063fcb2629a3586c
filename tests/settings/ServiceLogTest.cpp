// The service log's days and the follower of a growing log.
#include "support/FakeTranslation.h"
#include "support/QtPrinters.h"
#include "support/TempDir.h"
#include "support/TestInstallation.h"

#include "foundation/text/CommonStrings.h"
#include "foundation/text/DateTime.h"
#include "settings/ServiceLog.h"
#include "platform/DriveTable.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// A failed open ends just this helper, since ASSERT_TRUE returns from the function it stands in;
// the calling test goes on. Without QIODevice::Text the bytes are written unchanged, so the CR LF
// pairs stay as given.
void appendTo(const QString &hostPath, const QByteArray &bytes)
{
    QFile f(hostPath);
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write(bytes);
}

} // namespace

TEST(ServiceLogDays, PathAndLabel)
{
    TestDir dir;
    TestInstallation installation(dir);
    FakeTranslation russian(QStringLiteral("ru"));
    TranslateCommonStrings();
    // 17 December 2026 is a Thursday, so WeekDays_st counts from Monday as 0: index 3 here, 2 for
    // the day before.
    const int day = int(EncodeDateTime(2026, 12, 17));
    EXPECT_TRUE(LogFileName_ForDay(day).endsWith(QStringLiteral("logs/BackupService_2026-12-17.log")))
        << LogFileName_ForDay(day).toStdString();
    EXPECT_TRUE(ServiceLogDayLabel(day, day).endsWith(QStringLiteral(" (Сегодня), ") + WeekDays_st[3]));
    EXPECT_FALSE(ServiceLogDayLabel(day - 1, day).contains(QStringLiteral("Сегодня")));
    EXPECT_TRUE(ServiceLogDayLabel(day - 1, day).endsWith(WeekDays_st[2]));
}

TEST(ServiceLogFollower, TakesWholeLinesAndReloadsAShrunkFile)
{
    TestDir dir;
    const QString host = dir.write(QStringLiteral("today.log"), "Info: one\r\nError: two\r\nhalf");
    const QString path = platform::FromHostPath(host);
    TServiceLogFollower follower;
    QString text;
    ASSERT_TRUE(follower.Load(path, true, text));
    EXPECT_EQ(text, QStringLiteral("Info: one\r\nError: two\r\n"));
    // The size covers the held-back end too: 11 + 12 bytes of whole lines and 4 of "half".
    EXPECT_EQ(follower.Size(), 27);
    EXPECT_EQ(follower.Poll(text), TServiceLogFollower::Change::None);

    appendTo(host, " line\r\nWarning: три\r\n");
    // Only the new part comes back, starting with the held-back "half" now that its line has
    // ended.
    EXPECT_EQ(follower.Poll(text), TServiceLogFollower::Change::Appended);
    EXPECT_EQ(text, QStringLiteral("half line\r\nWarning: три\r\n"));
    EXPECT_EQ(follower.Poll(text), TServiceLogFollower::Change::None);

    // 9 bytes against the 51 known so far: a file that got shorter is read again from its start.
    dir.write(QStringLiteral("today.log"), "new day\r\n");
    EXPECT_EQ(follower.Poll(text), TServiceLogFollower::Change::Reloaded);
    EXPECT_EQ(text, QStringLiteral("new day\r\n"));

    // A past day's log is shown whole, last line or not.
    dir.write(QStringLiteral("old.log"), "a\r\nb");
    ASSERT_TRUE(follower.Load(platform::FromHostPath(dir.file(QStringLiteral("old.log"))), false, text));
    EXPECT_EQ(text, QStringLiteral("a\r\nb"));

    // The retry settings are shared, so {} puts the defaults back for later tests. The check
    // between is an EXPECT, so even a failure reaches that reset.
    ServiceLogRetrySettings() = {2, 1};
    EXPECT_FALSE(follower.Load(platform::FromHostPath(dir.file(QStringLiteral("missing.log"))), true, text));
    ServiceLogRetrySettings() = {};
}
