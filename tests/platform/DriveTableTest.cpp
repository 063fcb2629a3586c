/*
 * These tests check how the host's mounts become drive letters and how Windows paths become host
 * paths. Some feed made-up mount text or volume lists straight to the functions, one reads the
 * machine's real mount table, and the fixture tests describe drives through environment variables.
 * The drive table belongs to the whole process, so a test that changes the variables has to
 * refresh the table before it looks anything up. The last test adds time: a folder appears and
 * vanishes while a watch runs, and lookups must follow.
 */
#include "platform/DriveTable.h"
#include "platform/HostVolumes.h"
#include "platform/MountWatch.h"
#include "support/TempDir.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Puts VARNOK_DRIVES / VARNOK_SHARES in place for one test and reads the host again afterwards.
class GivenDrives : public ::testing::Test {
protected:
    // Call this before any lookup in the test. Without a shares argument VARNOK_SHARES is set to
    // an empty text rather than unset.
    void give(const QString &drives, const QString &shares = QString())
    {
        // Both variables are written before the refresh, because the refresh is what turns them
        // into the table.
        qputenv("VARNOK_DRIVES", drives.toUtf8());
        qputenv("VARNOK_SHARES", shares.toUtf8());
        platform::RefreshDriveMappings();
    }
    void TearDown() override
    {
        // Unset first and refresh second; the other way round the next test would inherit drives
        // that point into this test's folder.
        qunsetenv("VARNOK_DRIVES");
        qunsetenv("VARNOK_SHARES");
        platform::RefreshDriveMappings();
    }
    TestDir dir_;
};

// Text in the form of /proc/self/mountinfo. The fourth field is the folder inside the file system,
// so /sub and /home mark bind mounts of devices listed earlier. In the string itself the stick's
// name holds \040, the octal escape for a space.
const char *const kMountInfo =
    "21 27 0:20 / /proc rw,relatime - proc proc rw\n"
    "27 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
    "25 23 0:23 / /dev/shm rw,relatime - tmpfs tmpfs rw\n"
    "40 27 8:33 / /media/u/USB\\040STICK rw,nosuid shared:9 - vfat /dev/sdc1 rw\n"
    "41 27 8:33 /sub /srv/bound rw - vfat /dev/sdc1 rw\n"
    "42 27 0:50 / /mnt/docs rw - cifs //srv/docs/archive rw\n"
    "43 27 0:51 / /mnt/nfs rw - nfs4 nas:/export/x rw\n"
    "44 27 7:3 / /snap/core/1 ro - squashfs /dev/loop3 ro\n"
    "45 27 8:2 / /boot/efi rw - vfat /dev/sda2 rw\n"
    "46 27 8:1 /home /home2 rw - ext4 /dev/sda1 rw\n"
    "broken line\n";

} // namespace

TEST(HostVolumes, MountTableGivesDrivesButNotPseudoOrRepeatedMounts)
{
    const QList<platform::MountEntry> mounts = platform::ParseMountInfo(kMountInfo);
    // Eleven lines give ten entries, since the malformed last one is dropped without spoiling the
    // others.
    ASSERT_EQ(mounts.size(), 10);
    EXPECT_EQ(mounts[3].mountPoint, QStringLiteral("/media/u/USB STICK"));
    EXPECT_EQ(mounts[3].major, 8u);
    EXPECT_EQ(mounts[3].minor, 33u);

    const QList<platform::HostVolume> volumes = platform::HostVolumes(mounts);
    QStringList points;
    for (const auto &v : volumes)
        points << v.mountPoint;
    // Four of ten mounts remain. The proc and tmpfs mounts are pseudo file systems, /srv/bound
    // repeats device 8:33 and /home2 repeats 8:1, and the squashfs image and /boot/efi are left
    // out too.
    EXPECT_EQ(points, QStringList({"/", "/media/u/USB STICK", "/mnt/docs", "/mnt/nfs"}));
    EXPECT_EQ(volumes[2].type, platform::DriveType::Network);
    EXPECT_EQ(volumes[2].uncName, QStringLiteral("\\\\srv\\docs\\archive"));
    EXPECT_EQ(volumes[3].uncName, QStringLiteral("\\\\nas\\export\\x"));
    EXPECT_EQ(volumes[1].fileSystem, QStringLiteral("vfat"));

    // A UNC name needs both a host and a share: "//srv" and "srv:/" lack the second and give an
    // empty text. For sshfs the user before the @ and the closing slash are dropped.
    const struct {
        const char *fs, *source, *unc;
    } sources[] = {
        {"cifs", "//srv/share", "\\\\srv\\share"},
        {"smb3", "//srv", ""},
        {"nfs", "srv:/", ""},
        {"fuse.sshfs", "me@host:/backups/", "\\\\host\\backups"},
        {"ext4", "/dev/sda1", ""},
    };
    for (const auto &s : sources)
        EXPECT_EQ(platform::UncNameOfSource(s.fs, s.source), QString::fromUtf8(s.unc)) << s.source;
}

TEST(HostVolumes, RealMountTableIsRead)
{
    QString error;
    const QList<platform::MountEntry> mounts = platform::ReadMountTable(&error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    ASSERT_FALSE(mounts.isEmpty());
    ASSERT_NE(platform::MountOf(mounts, QStringLiteral("/usr/bin")), nullptr);

    // This test has no fixture, and a VARNOK_DRIVES set outside would take the place of the host's
    // own volumes.
    qunsetenv("VARNOK_DRIVES");
    const QList<platform::DriveMapping> table = platform::RefreshDriveMappings();
    ASSERT_FALSE(table.isEmpty());
    EXPECT_EQ(table[0].letter, QLatin1Char('C'));
    EXPECT_EQ(table[0].hostRoot, QStringLiteral("/"));
    EXPECT_FALSE(table[0].fileSystem.isEmpty());
    EXPECT_GT(platform::FreeDiskBytes(QStringLiteral("/")), 0);
    // The answer -1 keeps an unreadable folder apart from a full disk, which has 0 bytes free.
    EXPECT_EQ(platform::FreeDiskBytes(QStringLiteral("/no/such/folder")), -1);
}

TEST(HostVolumes, LettersStayWithTheirVolumes)
{
    auto vol = [](const char *point) { return platform::HostVolume{point, {}, platform::DriveType::Fixed, {}, {}}; };
    auto letters = [](const QList<platform::DriveMapping> &t) {
        QString s;
        for (const auto &m : t)
            s += QString(m.letter) + QLatin1Char('=') + m.hostRoot + QLatin1Char(' ');
        return s.trimmed();
    };
    // This map remembers the letter of each mount point from call to call, so the three calls
    // below depend on their order. The results come sorted by letter: in the last call /a is
    // passed before /b but is listed after it.
    QHash<QString, QChar> seen;
    EXPECT_EQ(letters(platform::AssignDriveLetters({vol("/"), vol("/a"), vol("/b")}, seen)), "C=/ D=/a E=/b");
    // /a is removed: /b keeps E, a new volume takes the free D.
    EXPECT_EQ(letters(platform::AssignDriveLetters({vol("/"), vol("/b"), vol("/c")}, seen)), "C=/ D=/c E=/b");
    // /a comes back while /c holds D: the next free letter.
    EXPECT_EQ(letters(platform::AssignDriveLetters({vol("/"), vol("/c"), vol("/a"), vol("/b")}, seen)),
              "C=/ D=/c E=/b F=/a");
}

TEST_F(GivenDrives, AllPathFormsMapToTheHost)
{
    const QString usb = dir_.path() + QStringLiteral("/usb");
    const QString share = dir_.path() + QStringLiteral("/share");
    ASSERT_TRUE(QDir().mkpath(usb));
    // E's folder is never made, and the share entries "bad" and "\\only" are malformed and must
    // lead nowhere.
    give(QStringLiteral("D=%1|BACKUP|removable;E=%2/gone|OLD;N=%3|NET|network|\\\\nas\\data")
             .arg(usb, dir_.path(), share),
         QStringLiteral("\\\\srv\\docs=/srv/docs;\\\\srv\\docs\\deep=/mnt/deep;bad=/x;\\\\only=/y"));
    const QString shareHost = share;
    // N's folder is made after give() has read the table, and \\nas\data\f must map into it all
    // the same.
    ASSERT_TRUE(QDir().mkpath(shareHost));

    // An empty host means the path has no place here. Steps upward stop at the root of the drive
    // or share, so D:\x\..\..\..\y ends as y inside the stick's folder and \\srv\docs\..\..\q
    // stays in /srv/docs. Letters, labels and share names ignore case, a closing separator is
    // kept, and the longer share \\srv\docs\deep wins over \\srv\docs.
    const struct {
        QString win, host;
    } cases[] = {
        {"C:\\opt\\a", "/opt/a"},
        {"C:/opt/a/", "/opt/a/"},
        {"\\\\?\\C:\\opt\\a", "/opt/a"},
        {"C:\\..\\..\\etc", "/etc"},
        {"D:\\x\\..\\..\\..\\y", usb + "/y"},
        {"d:\\.\\x\\", usb + "/x/"},
        {"<backup>:\\copies\\a.zip", usb + "/copies/a.zip"},
        {"<BACKUP>:", usb},
        {"<OLD>:\\x", ""},      // its folder does not exist: not present
        {"<NONE>:\\x", ""},
        {"<BACKUP>\\x", ""},
        {"\\\\SRV\\Docs\\a\\b.txt", "/srv/docs/a/b.txt"},
        {"\\\\srv\\docs\\deep\\z", "/mnt/deep/z"},
        {"\\\\?\\UNC\\srv\\docs\\..\\..\\q", "/srv/docs/q"},
        {"\\\\nas\\data\\f", share + "/f"},
        {"\\\\only\\x", ""},
        {"\\\\srv", ""},
        {"relative\\x", ""},
        {"/already/host", "/already/host"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(platform::ToHostPath(c.win), c.host) << c.win.toStdString();

    // The file system of a given folder is that of the mount holding it.
    const QList<platform::DriveMapping> table = platform::DriveMappings();
    // C for the host's root is there without being given, then come D, E and N; index 1 is thus
    // the present stick and index 2 the drive whose folder is missing.
    ASSERT_EQ(table.size(), 4);
    EXPECT_FALSE(table[1].fileSystem.isEmpty());
    EXPECT_TRUE(table[2].fileSystem.isEmpty());
    QString label, fs;
    // An empty return means success; for the missing drive an error text comes back.
    EXPECT_TRUE(platform::ReadVolumeInformation(table[1], label, fs).isEmpty());
    EXPECT_EQ(label, QStringLiteral("BACKUP"));
    EXPECT_FALSE(platform::ReadVolumeInformation(table[2], label, fs).isEmpty());
}

TEST_F(GivenDrives, WatchReportsArrivalAndRemoval)
{
    const QString usb = dir_.path() + QStringLiteral("/usb");
    // D is declared while its folder does not exist yet, so the watch starts with the drive absent
    // and the later mkpath counts as an arrival.
    give(QStringLiteral("D=%1|BACKUP|removable").arg(usb));
    platform::MountWatch watch;
    QSignalSpy arrived(&watch, &platform::MountWatch::volumeArrived);
    QSignalSpy removed(&watch, &platform::MountWatch::volumeRemoved);
    ASSERT_TRUE(watch.start(20));

    ASSERT_TRUE(QDir().mkpath(usb));
    // The wait runs the event loop, which lets the watch work while the test stands here.
    ASSERT_TRUE(QTest::qWaitFor([&] { return arrived.count() == 1; }, 30000));
    EXPECT_EQ(arrived[0][0].value<QChar>(), QLatin1Char('D'));
    EXPECT_EQ(platform::ToHostPath(QStringLiteral("<Backup>:\\f")), usb + QStringLiteral("/f"));

    ASSERT_TRUE(dir_.removeTree(usb));
    ASSERT_TRUE(QTest::qWaitFor([&] { return removed.count() == 1; }, 30000));
    EXPECT_EQ(removed[0][0].value<QChar>(), QLatin1Char('D'));
    // The removal must not be reported together with a second arrival.
    EXPECT_EQ(arrived.count(), 1);
    EXPECT_EQ(platform::ToHostPath(QStringLiteral("<Backup>:\\f")), QString());
    watch.stop();
}
