#include "platform/CopyData.h"
#include "platform/DriveTable.h"
#include "platform/NamedMutex.h"
#include "support/TempDir.h"

#include <QTest>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

class RuntimeDirTest : public ::testing::Test {
protected:
    void SetUp() override { qputenv("VARNOK_RUNTIME_DIR", dir_.path().toUtf8()); }
    void TearDown() override { qunsetenv("VARNOK_RUNTIME_DIR"); }
    TestDir dir_;
};

} // namespace

TEST_F(RuntimeDirTest, NamedMutexIsHeldUntilReleasedOrProcessEnds)
{
    const QString name = QStringLiteral("QKSmt_Interface_mutex");
    EXPECT_FALSE(platform::NamedMutex::exists(name));
    platform::NamedMutex first;
    bool already = true;
    EXPECT_TRUE(first.create(name, already).isEmpty());
    EXPECT_FALSE(already);
    EXPECT_TRUE(platform::NamedMutex::exists(name));

    // Another process sees it.
    const pid_t pid = fork();
    if (pid == 0) {
        platform::NamedMutex second;
        bool exists = false;
        second.create(name, exists);
        _exit(exists && !second.isHeld() ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);

    first.release();
    EXPECT_FALSE(platform::NamedMutex::exists(name));
}

TEST_F(RuntimeDirTest, CopyDataIsDeliveredAndAnsweredSynchronously)
{
    platform::CopyDataReceiver receiver;
    QStringList got;
    ASSERT_TRUE(receiver.listen(QStringLiteral("TMainFormSmt"), [&](const platform::CopyDataBlock &b) {
        got << platform::CopyDataText(b) + QStringLiteral("/%1").arg(b.data.size());
        return qint64(1);
    }).isEmpty());

    qint64 result = -1;
    bool found = false;
    std::thread sender([&] {
        found = platform::SendCopyData(QStringLiteral("TMainFormSmt"),
                                       platform::CopyDataFromText(QStringLiteral("-run=5;7#-q#Привет#")), &result);
    });
    QTest::qWaitFor([&] { return !got.isEmpty(); }, 10000);
    sender.join();
    EXPECT_TRUE(found);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(got, QStringList{QStringLiteral("-run=5;7#-q#Привет#/38")});

    // No window of that class: nothing is sent.
    receiver.close();
    EXPECT_FALSE(platform::SendCopyData(QStringLiteral("TMainFormSmt"), platform::CopyDataFromText(QString())));
}

TEST(DriveTable, MapsWindowsPathsToTheHostAndBack)
{
    platform::SetDriveMappings(platform::ParseDriveMappings(
        QStringLiteral("D=/mnt/usb|BACKUP|removable;E=/srv/data/|DATA;bad;F=relative")));
    const auto table = platform::DriveMappings();
    ASSERT_EQ(table.size(), 3);
    EXPECT_EQ(table[0].letter, QLatin1Char('C'));
    EXPECT_EQ(table[1].label, QStringLiteral("BACKUP"));
    EXPECT_EQ(table[1].type, platform::DriveType::Removable);

    const struct {
        const char *win, *host;
    } cases[] = {
        {"C:\\", "/"},
        {"C:\\opt\\vb\\qk.lng", "/opt/vb/qk.lng"},
        {"d:\\copies\\a.zip", "/mnt/usb/copies/a.zip"},
        {"E:\\", "/srv/data"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(platform::ToHostPath(QString::fromUtf8(c.win)), QString::fromUtf8(c.host)) << c.win;
    EXPECT_EQ(platform::FromHostPath(QStringLiteral("/mnt/usb/copies/a.zip")), QStringLiteral("D:\\copies\\a.zip"));
    EXPECT_EQ(platform::FromHostPath(QStringLiteral("/mnt/usbx/a")), QStringLiteral("C:\\mnt\\usbx\\a"));
    EXPECT_EQ(platform::FromHostPath(QStringLiteral("/srv/data")), QStringLiteral("E:\\"));
    EXPECT_EQ(platform::FromHostPath(QStringLiteral("/tmp/back\\slash")), QString()); // reported, not changed
    EXPECT_EQ(platform::ToHostPath(QStringLiteral("Q:\\x")), QString());
    EXPECT_EQ(platform::ToHostPath(QStringLiteral("\\\\server\\share")), QString());
    platform::SetDriveMappings(platform::ParseDriveMappings(QString()));
}
