// Connecting a share in the desktop session: the desktop's mount tool ends
// before the share's folder is there, so the connection waits for it.
// A stand-in "gio" on PATH makes the folder a moment after it has ended.
#include "platform/ShareConnect.h"
#include "platform/ShareTable.h"
#include "platform/SystemCodes.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// Sets environment variables for its life and puts the old values back.
class EnvironmentFor {
public:
    void set(const char *name, const QByteArray &value)
    {
        saved_.append({name, qEnvironmentVariableIsSet(name), qgetenv(name)});
        qputenv(name, value);
    }
    void unset(const char *name)
    {
        saved_.append({name, qEnvironmentVariableIsSet(name), qgetenv(name)});
        qunsetenv(name);
    }
    ~EnvironmentFor()
    {
        for (auto it = saved_.crbegin(); it != saved_.crend(); ++it)
            it->wasSet ? qputenv(it->name, it->value) : qunsetenv(it->name);
    }

private:
    struct Saved {
        const char *name;
        bool wasSet;
        QByteArray value;
    };
    QList<Saved> saved_;
};

// "gio mount [--anonymous] smb://srv/SHARE": ends at once; for the share
// "late" the desktop's folder appears a moment later, for "never" not at
// all. "gio mount -u smb://srv/SHARE" removes the folder and notes it.
const char kStandInGio[] = R"(#!/bin/sh
for last; do :; done
share=${last##*/}
folder="$XDG_RUNTIME_DIR/gvfs/smb-share:server=srv,share=$share"
if [ "$2" = "-u" ]; then
    rm -rf "$folder"
    echo "unmounted $share" >> "$XDG_RUNTIME_DIR/gio.calls"
    exit 0
fi
if [ "$share" = late ]; then
    (sleep 1; mkdir "$folder") >/dev/null 2>&1 &
fi
exit 0
)";

} // namespace

TEST(ShareConnect, DesktopMountAnswersOnceTheSharesFolderIsThere)
{
    TestDir dir;
    const QString gio = dir.write(QStringLiteral("bin/gio"), kStandInGio);
    ASSERT_TRUE(QFile::setPermissions(gio, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QDir().mkpath(dir.file(QStringLiteral("run/gvfs")));
    EnvironmentFor env;
    env.set("PATH", QFile::encodeName(dir.file(QStringLiteral("bin"))) + ':' + qgetenv("PATH"));
    env.set("XDG_RUNTIME_DIR", QFile::encodeName(dir.file(QStringLiteral("run"))));
    env.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus"); // a desktop session
    env.unset("VARNOK_CONNECTABLE_SHARES");
    env.unset("VARNOK_SHARES");
    platform::ShareMountTimings &timings = platform::ShareMountTimingsRef();
    const platform::ShareMountTimings saved = timings;

    timings.mountedFolderMs = 120000; // generous: the folder comes about a second after the tool
    const platform::ShareConnectResult late = platform::ConnectShare(QStringLiteral("srv"), QStringLiteral("late"), {}, {});
    EXPECT_EQ(late.code, 0) << late.message.toStdString();
    EXPECT_EQ(platform::ShareToHostPath(QStringLiteral("\\\\srv\\late\\dir")),
              dir.file(QStringLiteral("run/gvfs/smb-share:server=srv,share=late/dir")));
    QString message;
    EXPECT_EQ(platform::DisconnectShare(QStringLiteral("srv"), QStringLiteral("late"), false, message), 0)
        << message.toStdString();

    // A folder that never comes fails the connection, and the mount is undone.
    timings.mountedFolderMs = 200;
    const platform::ShareConnectResult never = platform::ConnectShare(QStringLiteral("srv"), QStringLiteral("never"), {}, {});
    EXPECT_EQ(never.code, platform::kErrorExtendedError);
    EXPECT_EQ(never.provider, QStringLiteral("gio"));
    EXPECT_EQ(never.message, QStringLiteral("the folder of the mounted share did not appear"));
    EXPECT_EQ(QString::fromUtf8(dir.read(QStringLiteral("run/gio.calls"))),
              QStringLiteral("unmounted late\nunmounted never\n"));
    EXPECT_EQ(platform::DisconnectShare(QStringLiteral("srv"), QStringLiteral("never"), false, message),
              platform::kErrorNotConnected);
    timings = saved;
}
