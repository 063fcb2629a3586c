/*
 * Describes the effective user of the process and the kernel capabilities it holds.
 * GetPrivilegesString joins the two halves: IsElevated looks at the user id, while EnumPrivileges
 * reads /proc/self/status, has EffectiveCapabilities extract the bit mask and turns its bits into
 * names through a fixed table. The two answers are independent, since a process may hold
 * capabilities without being the superuser. Nothing is cached, so each call shows the present
 * state.
 */
#include "foundation/system/SystemAccount.h"

#include <QFile>
#include <pwd.h>
#include <unistd.h>

namespace {

// A table row's position is its capability's bit number, so rows must not be reordered or left out
// and new ones belong at the end.
struct Capability {
    const char *name;
    const char *description;
};

// Capability numbers 0 to 40 of the kernel.
constexpr Capability kCapabilities[] = {
    {"CAP_CHOWN", "Change file owners and groups"},
    {"CAP_DAC_OVERRIDE", "Bypass file read, write and execute permission checks"},
    {"CAP_DAC_READ_SEARCH", "Bypass file read and folder search permission checks"},
    {"CAP_FOWNER", "Bypass permission checks that require the file's owner"},
    {"CAP_FSETID", "Keep set-user-id and set-group-id bits when a file is changed"},
    {"CAP_KILL", "Send signals to any process"},
    {"CAP_SETGID", "Change group ids"},
    {"CAP_SETUID", "Change user ids"},
    {"CAP_SETPCAP", "Change capability sets"},
    {"CAP_LINUX_IMMUTABLE", "Set the immutable and append-only file flags"},
    {"CAP_NET_BIND_SERVICE", "Bind to ports below 1024"},
    {"CAP_NET_BROADCAST", "Broadcast and listen to multicast"},
    {"CAP_NET_ADMIN", "Administer the network"},
    {"CAP_NET_RAW", "Use raw and packet sockets"},
    {"CAP_IPC_LOCK", "Lock memory"},
    {"CAP_IPC_OWNER", "Bypass permission checks on shared objects"},
    {"CAP_SYS_MODULE", "Load and unload kernel modules"},
    {"CAP_SYS_RAWIO", "Perform input and output on ports and devices"},
    {"CAP_SYS_CHROOT", "Change the root folder"},
    {"CAP_SYS_PTRACE", "Trace any process"},
    {"CAP_SYS_PACCT", "Switch process accounting"},
    {"CAP_SYS_ADMIN", "Perform system administration"},
    {"CAP_SYS_BOOT", "Reboot the system"},
    {"CAP_SYS_NICE", "Raise process priorities"},
    {"CAP_SYS_RESOURCE", "Override resource limits"},
    {"CAP_SYS_TIME", "Set the system clock"},
    {"CAP_SYS_TTY_CONFIG", "Configure terminals"},
    {"CAP_MKNOD", "Create device files"},
    {"CAP_LEASE", "Take leases on any file"},
    {"CAP_AUDIT_WRITE", "Write audit records"},
    {"CAP_AUDIT_CONTROL", "Configure auditing"},
    {"CAP_SETFCAP", "Set file capabilities"},
    {"CAP_MAC_OVERRIDE", "Override mandatory access control"},
    {"CAP_MAC_ADMIN", "Configure mandatory access control"},
    {"CAP_SYSLOG", "Configure the kernel log"},
    {"CAP_WAKE_ALARM", "Set alarms that wake the system"},
    {"CAP_BLOCK_SUSPEND", "Block system suspend"},
    {"CAP_AUDIT_READ", "Read the audit log"},
    {"CAP_PERFMON", "Use performance monitoring"},
    {"CAP_BPF", "Use BPF programs and maps"},
    {"CAP_CHECKPOINT_RESTORE", "Checkpoint and restore processes"},
};

} // namespace

// The sid is filled in even when the look-up fails, because the numeric id needs no account entry.
bool GetCurrentUserAndDomain(QString &user, QString &sid, QString &domain)
{
    user = QStringLiteral("Unknown");
    domain = QStringLiteral("Unknown");
    const uid_t uid = ::geteuid();
    sid = QString::number(uid);
    // The result points to storage that the C library may reuse for later look-ups, so the name is
    // copied into a QString right away.
    const passwd *pw = ::getpwuid(uid);
    if (!pw) {
        user.clear();
        domain.clear();
        return false;
    }
    user = uid == 0 ? QStringLiteral("LocalSystem") : QString::fromLocal8Bit(pw->pw_name);
    // Zero-filled and passed one byte short, so the text stays terminated even when the host name
    // is cut.
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    domain = QString::fromLocal8Bit(host);
    return true;
}

// Clears error and never sets it; the answer rests on the effective id alone.
bool IsElevated(QString &error)
{
    error.clear();
    return ::geteuid() == 0;
}

// Parses the hexadecimal digits after the 7 characters of "CapEff:". The ok flag tells a process
// without capabilities (0, true) from a missing or malformed line (0, false).
quint64 EffectiveCapabilities(const QByteArray &statusText, bool &ok)
{
    ok = false;
    for (const QByteArray &line : statusText.split('\n'))
        if (line.startsWith("CapEff:"))
            return line.mid(7).trimmed().toULongLong(&ok, 16);
    return 0;
}

// Appends to both lists without clearing them, so the caller passes them empty; on failure they
// stay untouched.
void EnumPrivileges(QStringList &names, QStringList &displayNames, QString &error)
{
    error.clear();
    QFile status(QStringLiteral("/proc/self/status"));
    bool ok = false;
    const quint64 caps = status.open(QIODevice::ReadOnly) ? EffectiveCapabilities(status.readAll(), ok) : 0;
    if (!ok) {
        error = QStringLiteral("GetTokenInformation error");
        return;
    }
    // A mask of 0x21 has bits 0 and 5 set and gives CAP_CHOWN and CAP_KILL. The 1 is widened to 64
    // bits because the table goes beyond bit 31; set bits past its end are ignored.
    for (size_t bit = 0; bit < std::size(kCapabilities); ++bit)
        if (caps & (quint64(1) << bit)) {
            names << QLatin1String(kCapabilities[bit].name);
            displayNames << QLatin1String(kCapabilities[bit].description);
        }
}

QString GetPrivilegesString()
{
    QString error;
    const bool elevated = IsElevated(error);
    // Built before EnumPrivileges runs, which reuses error. An ordinary process without
    // capabilities gives "IsAdministrator=0: ()".
    QString text = error.isEmpty() ? QStringLiteral("IsAdministrator=") + QLatin1Char(elevated ? '1' : '0')
                                         + QStringLiteral(": ")
                                   : QString();
    QStringList names, displayNames;
    EnumPrivileges(names, displayNames, error);
    return text + QLatin1Char('(') + (error.isEmpty() ? names.join(QStringLiteral(", ")) : QString())
           + QLatin1Char(')');
}
