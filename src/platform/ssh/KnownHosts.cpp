/*
 * Decides whether a server's host key is accepted by comparing it with the lines of a known_hosts
 * file, and adds the key when its host field has no line yet. Check() holds an exclusive file lock
 * from before it reads the store until it returns, so that reading, deciding and rewriting form
 * one step between processes. RecordedTypes() takes no lock but finds its lines through the same
 * parsing.
 */
#include "platform/ssh/KnownHosts.h"

#include "foundation/files/AtomicFileWriter.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// One exclusive lock on "<store>.lock" for the check and any recording.
class KnownHostsLock {
public:
    explicit KnownHostsLock(const QString &storePath)
    {
        // The lock sits on a file of its own because the store is replaced by a rename: a lock on
        // the old store would not hold back a process that opens the new one. The lock file stays
        // in place after use. A symbolic link under its name makes the opening fail.
        fd_ = ::open(QFile::encodeName(storePath + QStringLiteral(".lock")).constData(),
                     O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~KnownHostsLock()
    {
        if (fd_ >= 0)
            ::close(fd_); // releases the lock
    }
    bool Held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// Whether one host field of a line ("a,b,[c]:22") names the host.
bool knownHostsFieldNames(const QString &field, const QString &hostField)
{
    const QStringList names = field.split(QLatin1Char(','));
    return names.contains(hostField, Qt::CaseInsensitive);
}

// The lines of the store that name the host field: their fields split.
QList<QStringList> linesOfHost(const QByteArray &content, const QString &hostField)
{
    QList<QStringList> found;
    for (const QByteArray &raw : content.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList parts = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // A line with fewer than three fields is passed over. Fields after the third, such as a
        // remark, are not compared.
        if (parts.size() >= 3 && knownHostsFieldNames(parts[0], hostField))
            found << parts;
    }
    return found;
}

} // namespace

QStringList KnownHostsStore::RecordedTypes(const QString &host, int port) const
{
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList types;
    for (const QStringList &parts : linesOfHost(file.readAll(), HostField(host, port)))
        types << parts[1];
    types.removeDuplicates();
    return types;
}

QString KnownHostsStore::HostField(const QString &host, int port)
{
    return port == 22 ? host : QStringLiteral("[%1]:%2").arg(host).arg(port);
}

KnownHostsStore::Verdict KnownHostsStore::Check(const HostKeyInfo &key, QString &error) const
{
    error.clear();
    const QString hostField = HostField(key.Host, key.Port);
    auto fail = [&](const QString &why) {
        error = QStringLiteral("The host key of %1 (port %2, %3) cannot be checked against \"%4\": %5")
                    .arg(key.Host)
                    .arg(key.Port)
                    .arg(key.Fingerprint, path_, why);
        return Failed;
    };
    // A space, comma or line feed in the name would split the recorded line into other fields,
    // names or lines.
    if (key.Host.isEmpty() || key.Host.contains(QLatin1Char(' ')) || key.Host.contains(QLatin1Char(',')) ||
        key.Host.contains(QLatin1Char('\n')))
        return fail(QStringLiteral("the host name cannot be recorded"));
    KnownHostsLock lock(path_);
    if (!lock.Held())
        return fail(QString::fromLocal8Bit(std::strerror(errno)));

    QByteArray content;
    QFile file(path_);
    // A missing store counts as empty, so the first key is recorded.
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly))
            return fail(file.errorString());
        content = file.readAll();
        file.close();
    }
    bool sameHostSeen = false;
    for (const QStringList &parts : linesOfHost(content, hostField)) {
        // Several lines may name the host, and one full match is enough, wherever it stands. A key
        // of a type not yet recorded for a known host ends as Changed, not Recorded.
        if (parts[1] == key.Type && parts[2] == key.PublicKey)
            return Accepted;
        sameHostSeen = true;
    }
    if (sameHostSeen) {
        error = QStringLiteral("The host key of %1 (port %2) has changed: the server presents %3, which differs "
                               "from the key recorded in \"%4\". The connection is refused.")
                    .arg(key.Host)
                    .arg(key.Port)
                    .arg(key.Fingerprint, path_);
        return Changed;
    }
    // Keeps the new entry from running on from a last line that lacks its line feed.
    if (!content.isEmpty() && !content.endsWith('\n'))
        content += '\n';
    content += (hostField + QLatin1Char(' ') + key.Type + QLatin1Char(' ') + key.PublicKey + QLatin1Char('\n')).toUtf8();
    AtomicFileWriter writer(path_);
    // Each later step runs only while why is empty, so the first failure is the one reported. The
    // mode is set before the content is written.
    QString why = writer.Open(file.exists());
    if (why.isEmpty() && ::fchmod(writer.Handle(), 0600) != 0)
        why = QString::fromLocal8Bit(std::strerror(errno));
    if (why.isEmpty())
        why = writer.Write(content.constData(), content.size());
    if (why.isEmpty())
        why = writer.Commit(true);
    if (!why.isEmpty())
        return fail(why);
    return Recorded;
}

} // namespace platform
