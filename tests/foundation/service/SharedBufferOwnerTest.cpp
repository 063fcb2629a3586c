// Which owners, groups and modes of the service's buffers the program trusts.
#include "foundation/service/SharedBuffers.h"
#include "support/FakeService.h"
#include "support/TempDir.h"
#include "support/TestInstallation.h"

#include <QProcess>
#include <gtest/gtest.h>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace {

// The name goes into the service's "access" command and the ServiceGroup setting. A group without
// an entry in the group database comes back as its decimal number instead of an empty name.
QString groupName(gid_t gid)
{
    const group *gr = ::getgrgid(gid);
    return gr ? QString::fromLocal8Bit(gr->gr_name) : QString::number(gid);
}

} // namespace

TEST(SharedBufferOwner, OwnerGroupModeAndAccessList)
{
    // The process ID in the suffix keeps the shared objects of test processes running side by side
    // apart.
    const QString suffix = QStringLiteral("QKSmt_owner%1").arg(::getpid());
    const QString kind = QStringLiteral("BSThread_file_");
    FakeService service(suffix);
    service.create();
    const bool root = ::geteuid() == 0;
    const QString ours = groupName(::getegid());
    // The account cases tell the service the name "nobody" and give the opener this number, so
    // both have to mean the same user.
    const long long nobody = 65534;
    const long long ourGroup = ::getegid();

    enum Expect { Opens, Denied };
    const struct {
        const char *what;
        QString mode, group, owner;
        // The first value is the trusted owner and the second the shared group, with -1 where a
        // case sets just the other one.
        platform::SharedMemoryAccess access;
        Expect expect;
        bool needsRoot;
    } cases[] = {
        {"ours, closed to others", QStringLiteral("600"), QStringLiteral("-"), QStringLiteral("-"), {}, Opens, false},
        {"readable by others", QStringLiteral("604"), QStringLiteral("-"), QStringLiteral("-"), {}, Denied, false},
        {"group bits without a shared group", QStringLiteral("660"), ours, QStringLiteral("-"), {}, Denied, false},
        {"group bits for the shared group", QStringLiteral("660"), ours, QStringLiteral("-"), {-1, ourGroup}, Opens, false},
        {"group bits for another group", QStringLiteral("660"), QStringLiteral("nogroup"), QStringLiteral("-"), {-1, ourGroup}, Denied, true},
        {"the service's account", QStringLiteral("600"), QStringLiteral("-"), QStringLiteral("nobody"), {nobody, -1}, Opens, true},
        {"another account", QStringLiteral("600"), QStringLiteral("-"), QStringLiteral("nobody"), {}, Denied, true},
        {"the superuser", QStringLiteral("600"), QStringLiteral("-"), QStringLiteral("root"), {}, Opens, true},
    };
    for (const auto &c : cases) {
        // Handing an object to another account or to a foreign group takes root, so an ordinary
        // run reports these cases and goes on.
        if (c.needsRoot && !root) {
            std::cout << "skipped without root (another owner or group): " << c.what << "\n";
            continue;
        }
        service.call(QStringLiteral("access %1 %2 %3").arg(c.mode, c.group, c.owner));
        TSharedBuffer buffer(kind.toLatin1().constData(), "pBSThread");
        QString error;
        OpenSharedMemory(kind + suffix, buffer, error, &c.access);
        if (c.expect == Opens) {
            EXPECT_EQ(error, QString()) << c.what;
        } else {
            // The refusal names the owner and the mode as well as code 5, and the mode comes back
            // in the digits that were set: 604 gives " with mode 604".
            EXPECT_TRUE(error.startsWith(QStringLiteral("OpenFileMapping (ErrorCode=5), the shared object belongs to user ")))
                << c.what << ": " << qPrintable(error);
            EXPECT_TRUE(error.contains(QStringLiteral(" with mode %1").arg(c.mode))) << qPrintable(error);
        }
        // Back to the owner of the next case.
        service.call(QStringLiteral("access 600 %1 %2").arg(ours, root ? QStringLiteral("root") : QStringLiteral("-")));
    }

    // The shared group comes from the setting, and only when this process belongs to it.
    TestDir dir;
    TestInstallation install(dir);
    dir.write(QStringLiteral("VarnokBackup.conf"), "[Settings]\nServiceGroup=" + ours.toUtf8() + "\n");
    EXPECT_EQ(SharedBufferAccess().groupId, ourGroup);
    service.call(QStringLiteral("access 660"));
    TSharedBuffer buffer("BSThread_file_", "pBSThread");
    QString error;
    // No access argument is passed here, so the group must come from the setting; without a shared
    // group the same mode 660 was denied in the table above.
    OpenSharedMemory(kind + suffix, buffer, error);
    EXPECT_EQ(error, QString());

    // An extended access list is never trusted.
    service.call(QStringLiteral("access 600"));
    const QString hostFile = QStringLiteral("/dev/shm") + platform::SharedMemoryHostName(QStringLiteral("Global\\") + kind + suffix);
    // A setfacl that cannot start gives -2 and a refusal gives its exit code, so both lead to the
    // skip. A named entry also changes the group bits of the mode, which then show the mask; the
    // check below therefore looks for the words about the list itself.
    if (QProcess::execute(QStringLiteral("setfacl"), {QStringLiteral("-m"), QStringLiteral("u:%1:r").arg(nobody), hostFile}) != 0) {
        std::cout << "skipped: setfacl cannot give the shared object an access list\n";
        return;
    }
    OpenSharedMemory(kind + suffix, buffer, error);
    EXPECT_TRUE(error.contains(QStringLiteral("and an extended access list"))) << qPrintable(error);
}
