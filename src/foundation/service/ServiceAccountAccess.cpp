/*
 * Lets a second account use the working folder and the catalogue file in it through a shared
 * group. It first finds the folder's owner, then checks that the configured group exists and holds
 * both accounts, and only then changes group and mode on disk. An empty result means success or
 * nothing to do; otherwise it is the message for the user.
 */
#include "foundation/service/ServiceAccountAccess.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/service/ServiceControl.h"
#include "platform/DriveTable.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The leading 2 is the setgid bit; 770 gives owner and group full access and others none.
constexpr mode_t kSharedFolderMode = 02770; // new files inherit the group
constexpr mode_t kSharedCatalogueMode = 0660;

QString userName(uid_t uid)
{
    const passwd *pw = ::getpwuid(uid);
    return pw ? QString::fromLocal8Bit(pw->pw_name) : QString::number(uid);
}

QString shareWithGroup(const QString &hostPath, gid_t group, mode_t mode)
{
    const QByteArray path = QFile::encodeName(hostPath);
    // The uid -1 leaves the owner unchanged. The group is set before the mode because chown can
    // clear the setgid bit, which chmod then sets.
    if (::chown(path.constData(), uid_t(-1), group) != 0 || ::chmod(path.constData(), mode) != 0)
        return QStringLiteral("cannot give the group access to %1: %2")
            .arg(hostPath, QString::fromLocal8Bit(strerror(errno)));
    return {};
}

} // namespace

bool IsUserInGroup(const QString &hostUser, unsigned groupId)
{
    const QByteArray name = hostUser.toLocal8Bit();
    const passwd *pw = ::getpwnam(name.constData());
    if (!pw)
        return false;
    int count = 64;
    std::vector<gid_t> groups(count);
    // When the buffer is too small, the call fails and puts the needed size in count. With 70
    // groups the first call fails, the vector grows from 64 to 70, and the second call fills it.
    if (::getgrouplist(name.constData(), pw->pw_gid, groups.data(), &count) < 0) {
        groups.resize(count);
        if (::getgrouplist(name.constData(), pw->pw_gid, groups.data(), &count) < 0)
            return false;
    }
    groups.resize(count);
    return std::find(groups.begin(), groups.end(), gid_t(groupId)) != groups.end();
}

bool IsProcessInGroup(unsigned groupId)
{
    // The effective group is tested separately because getgroups need not include it in its list.
    if (::getegid() == gid_t(groupId))
        return true;
    const int count = ::getgroups(0, nullptr);
    std::vector<gid_t> groups(std::max(count, 0));
    const int got = ::getgroups(int(groups.size()), groups.data());
    return got > 0 && std::find(groups.begin(), groups.begin() + got, gid_t(groupId)) != groups.begin() + got;
}

QString GrantServiceAccountAccess(const QString &hostUser)
{
    if (hostUser.isEmpty() || hostUser == QLatin1String("root"))
        return {};
    QString folder = platform::ToHostPath(GV.WorkPath);
    // Trailing slashes go before the file name is appended below; the size test keeps a bare "/"
    // intact.
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    struct stat st {};
    // If the folder cannot be examined, the account running this process is taken as the owner.
    const uid_t owner = ::stat(QFile::encodeName(folder).constData(), &st) == 0 ? st.st_uid : ::geteuid();
    const QString ownerName = userName(owner);
    if (hostUser == ownerName)
        return {};
    const QString groupName = ServiceGroupSetting();
    if (groupName.isEmpty())
        return QStringLiteral("the account \"%1\" cannot reach the catalogue and the working folder of \"%2\"; name a "
                              "group of both accounts in the setting ServiceGroup of VarnokBackup.conf")
            .arg(hostUser, ownerName);
    const group *gr = ::getgrnam(groupName.toLocal8Bit().constData());
    if (!gr)
        return QStringLiteral("the group \"%1\" of the setting ServiceGroup does not exist").arg(groupName);
    // The id is copied out at once, since getgrnam returns static storage that later group lookups
    // may overwrite.
    const gid_t gid = gr->gr_gid;
    for (const QString &member : {hostUser, ownerName})
        if (!IsUserInGroup(member, gid))
            return QStringLiteral("the account \"%1\" does not belong to the group \"%2\" of the setting ServiceGroup")
                .arg(member, groupName);
    if (QString err = shareWithGroup(folder, gid, kSharedFolderMode); !err.isEmpty())
        return err;
    const QString catalogue = folder + QStringLiteral("/VarnokBackup.tid");
    // With no catalogue yet there is nothing more to share; a file created later inherits its
    // group from the folder.
    if (QFileInfo::exists(catalogue))
        return shareWithGroup(catalogue, gid, kSharedCatalogueMode);
    return {};
}
