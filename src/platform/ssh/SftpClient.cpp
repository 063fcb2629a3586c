/*
 * Runs file operations over one SFTP session on top of an SSH client that the caller owns.
 * Initialize() must succeed first; the operations check that the session and the connection are
 * still there, and report failure as a text, empty on success. Names pass through one encoding
 * step on the way out and its counterpart on the way back. Directories are opened, read until the
 * end is reported, and closed by the caller. Downloads keep several read requests under way and
 * write the replies in file order, while uploads send one block after another.
 */
#include "platform/ssh/SftpClient.h"

#include "foundation/files/AtomicFileWriter.h"
#include "platform/DriveTable.h"
#include "platform/ssh/SftpNames.h"
#include "platform/ssh/SshClient.h"

#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QtEndian>

#include <deque>
#include <fcntl.h>
#include <libssh/libssh.h>
#include <libssh/sftp.h>

namespace platform {

namespace {

// Copies out of libssh's structure, which the caller still has to free. Values are copied even
// when the server did not send them, so Size, Permissions and the times mean something only when
// their Has flag is set.
SftpAttributes sftpAttributesFrom(sftp_attributes a)
{
    SftpAttributes out;
    switch (a->type) {
    case SSH_FILEXFER_TYPE_REGULAR: out.Type = SftpAttributes::Regular; break;
    case SSH_FILEXFER_TYPE_DIRECTORY: out.Type = SftpAttributes::Directory; break;
    case SSH_FILEXFER_TYPE_SYMLINK: out.Type = SftpAttributes::Symlink; break;
    case SSH_FILEXFER_TYPE_SPECIAL: out.Type = SftpAttributes::Special; break;
    default: out.Type = SftpAttributes::Unknown; break;
    }
    out.HasSize = a->flags & SSH_FILEXFER_ATTR_SIZE;
    out.Size = a->size;
    out.HasPermissions = a->flags & SSH_FILEXFER_ATTR_PERMISSIONS;
    out.Permissions = a->permissions;
    out.HasTimes = a->flags & SSH_FILEXFER_ATTR_ACMODTIME;
    out.ModifiedSeconds = a->mtime;
    out.AccessedSeconds = a->atime;
    return out;
}

// SSH_FXP_READDIR, SSH_FXP_STATUS and SSH_FXP_NAME.
constexpr quint8 kFxpReaddir = 12, kFxpStatus = 101, kFxpName = 104;
// A reply longer than this is refused (servers send 256 KiB at most).
constexpr quint32 kMaxSftpReply = 4 * 1024 * 1024;

bool readExact(ssh_channel channel, char *into, quint32 size)
{
    // ssh_channel_read() may return fewer bytes than asked for, so it is repeated until the packet
    // part is whole. Zero, at the end of the channel, counts as failure too, or the loop would not
    // end.
    for (quint32 got = 0; got < size;) {
        const int n = ssh_channel_read(channel, into + got, size - got, 0);
        if (n <= 0)
            return false;
        got += quint32(n);
    }
    return true;
}

// One SFTP packet from the channel: its bytes after the length.
QString readSftpPacket(ssh_channel channel, QByteArray &packet)
{
    char head[4];
    if (!readExact(channel, head, 4))
        return QStringLiteral("the server's reply ended early");
    const quint32 size = qFromBigEndian<quint32>(head);
    // The length comes from the server and is checked before memory is reserved for it.
    if (size > kMaxSftpReply)
        return QStringLiteral("a reply of %1 bytes is refused").arg(size);
    packet.resize(qsizetype(size));
    return readExact(channel, packet.data(), size) ? QString() : QStringLiteral("the server's reply ended early");
}

// Keeps block sizes set by the caller in range: 100 becomes 1024, and anything above the maximum
// becomes the maximum.
int sftpBlock(int requested) { return std::clamp(requested, 1024, SftpClient::kMaxRequestData); }

} // namespace

SftpClient::SftpClient(SshClient &ssh) : ssh_(ssh) {}

SftpClient::~SftpClient() { Disconnect(); }

QByteArray SftpClient::encodeName(const QString &name) const
{
    if (UseUnicode)
        return name.toUtf8();
    // AnsiCodePage is the name of an encoding. When Qt does not know it, Latin-1 is used here and
    // in decodeName(), so that both directions agree.
    QStringEncoder ansi(AnsiCodePage.toLatin1().constData());
    return ansi.isValid() ? QByteArray(ansi.encode(name)) : name.toLatin1();
}

QString SftpClient::decodeName(const QByteArray &bytes) const
{
    if (UseUnicode)
        return QString::fromUtf8(bytes);
    QStringDecoder ansi(AnsiCodePage.toLatin1().constData());
    return ansi.isValid() ? ansi.decode(QByteArray(bytes)) : QString::fromLatin1(bytes);
}

QString SftpClient::lastError(const QString &what) const
{
    // Checked first because libssh's error text is read from the session.
    if (!ssh_.Session())
        return what + QStringLiteral(": not connected");
    const char *text = ssh_get_error(ssh_.Session());
    QString message = text && *text ? QString::fromUtf8(text) : QString();
    if (sftp_) {
        // Indexed by the SFTP status number: 2 gives "No such file", 13 the last entry. The table
        // serves only when libssh has no text of its own; a number outside it ends as "SFTP
        // error".
        static const char *const codes[] = {"OK", "End of file", "No such file", "Permission denied", "Failure",
                                            "Bad message", "No connection", "Connection lost", "Operation unsupported",
                                            "Invalid handle", "No such path", "File already exists", "Write protected",
                                            "No media"};
        const int code = sftp_get_error(static_cast<sftp_session>(sftp_));
        if (message.isEmpty() && code > 0 && code < int(std::size(codes)))
            message = QString::fromLatin1(codes[code]);
    }
    if (!ssh_.Connected())
        message = message.isEmpty() ? QStringLiteral("Connection lost") : message;
    return what + QStringLiteral(": ") + (message.isEmpty() ? QStringLiteral("SFTP error") : message);
}

QString SftpClient::Initialize()
{
    // Frees the session of an earlier call, so Initialize() can be used to start again.
    Disconnect();
    if (!ssh_.Connected())
        return QStringLiteral("SFTP: the SSH client is not connected");
    sftp_session s = sftp_new(static_cast<ssh_session>(ssh_.Session()));
    if (!s)
        return lastError(QStringLiteral("SFTP session"));
    if (sftp_init(s) != SSH_OK) {
        // Stored before lastError() so that the SFTP status of the failed session can be read;
        // Disconnect() then frees it and clears the pointer.
        sftp_ = s;
        const QString error = lastError(QStringLiteral("SFTP init"));
        Disconnect();
        return error;
    }
    sftp_ = s;
    return QString();
}

bool SftpClient::LastErrorIsNoSuchFile() const
{
    if (!sftp_)
        return false;
    // Reads the status of the session's latest operation, so it has to be asked before another one
    // is made.
    const int code = sftp_get_error(static_cast<sftp_session>(sftp_));
    return code == SSH_FX_NO_SUCH_FILE || code == SSH_FX_NO_SUCH_PATH;
}

bool SftpClient::Active() const { return sftp_ && ssh_.Connected(); }

void SftpClient::Disconnect()
{
    if (!sftp_)
        return;
    sftp_free(static_cast<sftp_session>(sftp_));
    sftp_ = nullptr;
}

QString SftpClient::OpenDirectory(const QString &path, Directory &dir)
{
    // The caller's handle is null after any failure, and CloseDirectory() accepts null.
    dir = nullptr;
    if (!Active())
        return lastError(path);
    sftp_dir d = sftp_opendir(static_cast<sftp_session>(sftp_), encodeName(path).constData());
    if (!d)
        return lastError(path);
    dir = d;
    return QString();
}

QString SftpClient::ReadDirectory(Directory dir, const EntryCallback &onEntry, bool &eof)
{
    eof = false;
    auto *d = static_cast<sftp_dir>(dir);
    if (!d || !Active())
        return lastError(QStringLiteral("ReadDirectory"));
    auto *session = static_cast<sftp_session>(sftp_);
    // The two ways differ for the caller: here one call delivers all entries and sets eof, while
    // for version 3 one call delivers the entries of one server reply and eof comes with a later,
    // empty call. Callers therefore repeat the call until eof is set or an error is returned.
    if (session->version != 3) {
        // libssh fetches the entries of one server reply at a time and hands them out one by one.
        while (sftp_attributes a = sftp_readdir(session, d)) {
            if (onEntry)
                onEntry(decodeName(QByteArray(a->name)), sftpAttributesFrom(a), decodeName(QByteArray(a->longname)));
            sftp_attributes_free(a);
        }
        // sftp_readdir() returns null both at the end and on an error; this tells them apart.
        if (!sftp_dir_eof(d))
            return lastError(QStringLiteral("ReadDirectory"));
        eof = true;
        return QString();
    }
    // One READDIR exchange of our own: libssh's reading of the names stops
    // at a NUL inside one. Nothing else of the session is waiting meanwhile.
    const QByteArray handle(static_cast<const char *>(ssh_string_data(d->handle)), qsizetype(ssh_string_len(d->handle)));
    // Taken from libssh's own counter, so the number cannot clash with the requests libssh sends
    // before or after.
    const quint32 id = ++session->id_counter;
    QByteArray request;
    const auto appendU32 = [&request](quint32 value) {
        char bytes[4];
        qToBigEndian(value, bytes);
        request.append(bytes, 4);
    };
    // The length field does not count itself: 1 byte type, 4 bytes request number, 4 bytes handle
    // length and the handle. A handle of 4 bytes gives 13.
    appendU32(quint32(1 + 4 + 4 + handle.size()));
    request.append(char(kFxpReaddir));
    appendU32(id);
    appendU32(quint32(handle.size()));
    request.append(handle);
    if (ssh_channel_write(session->channel, request.constData(), quint32(request.size())) != request.size())
        return lastError(QStringLiteral("ReadDirectory"));
    QByteArray reply;
    if (const QString error = readSftpPacket(session->channel, reply); !error.isEmpty())
        return QStringLiteral("ReadDirectory: ") + error;
    // Type and request number fill the first 5 bytes of a reply, and the number must be the one
    // just sent.
    if (reply.size() < 5 || qFromBigEndian<quint32>(reply.constData() + 1) != id)
        return QStringLiteral("ReadDirectory: the server answered another request");
    const quint8 type = quint8(reply.at(0));
    if (type == kFxpStatus) {
        // A status code stands at bytes 5 to 8, so a shorter packet has none; it is taken as 0 and
        // reported as a refusal, not as the end.
        const quint32 code = reply.size() >= 9 ? qFromBigEndian<quint32>(reply.constData() + 5) : 0;
        if (code == SSH_FX_EOF) {
            eof = true;
            return QString();
        }
        return QStringLiteral("ReadDirectory: the server refused with status %1").arg(code);
    }
    QList<SftpRawEntry> entries;
    // The reply is parsed whole before the first callback, so a malformed one delivers no entries.
    if (type != kFxpName || !ParseSftpNames(QByteArrayView(reply).sliced(5), entries))
        return QStringLiteral("ReadDirectory: the server's reply is no list of names");
    if (onEntry)
        for (const SftpRawEntry &entry : std::as_const(entries))
            onEntry(decodeName(entry.Name), entry.Attrs, decodeName(entry.LongName));
    return QString();
}

QString SftpClient::CloseDirectory(Directory dir)
{
    if (!dir)
        return QString();
    return sftp_closedir(static_cast<sftp_dir>(dir)) == SSH_OK ? QString() : lastError(QStringLiteral("CloseDirectory"));
}

// Contains the return statements of the method that uses it, so nothing after it would run. The
// call is an argument text, evaluated only after the Active() test, so no null session reaches
// libssh. The encoded names are temporaries that last until the call inside the condition has
// ended.
#define VARNOK_SFTP_CALL(call, what)                                                                                   \
    do {                                                                                                               \
        if (!Active())                                                                                                 \
            return lastError(what);                                                                                    \
        if ((call) != SSH_OK)                                                                                          \
            return lastError(what);                                                                                    \
        return QString();                                                                                              \
    } while (0)

QString SftpClient::RemoveFile(const QString &path)
{
    VARNOK_SFTP_CALL(sftp_unlink(static_cast<sftp_session>(sftp_), encodeName(path).constData()), path);
}

QString SftpClient::MakeDirectory(const QString &path, quint32 mode)
{
    VARNOK_SFTP_CALL(sftp_mkdir(static_cast<sftp_session>(sftp_), encodeName(path).constData(), mode), path);
}

QString SftpClient::RemoveDirectory(const QString &path)
{
    VARNOK_SFTP_CALL(sftp_rmdir(static_cast<sftp_session>(sftp_), encodeName(path).constData()), path);
}

QString SftpClient::Rename(const QString &from, const QString &to)
{
    // An error text names the old path, even when the new one is the cause.
    VARNOK_SFTP_CALL(
        sftp_rename(static_cast<sftp_session>(sftp_), encodeName(from).constData(), encodeName(to).constData()), from);
}

QString SftpClient::statWith(bool followLinks, const QString &path, SftpAttributes &attrs)
{
    if (!Active())
        return lastError(path);
    // sftp_stat() describes the target of a symbolic link, sftp_lstat() the link itself.
    const auto call = followLinks ? &sftp_stat : &sftp_lstat;
    sftp_attributes a = call(static_cast<sftp_session>(sftp_), encodeName(path).constData());
    if (!a)
        return lastError(path);
    attrs = sftpAttributesFrom(a);
    sftp_attributes_free(a);
    return QString();
}

QString SftpClient::Stat(const QString &path, SftpAttributes &attrs)
{
    return statWith(true, path, attrs);
}

QString SftpClient::LStat(const QString &path, SftpAttributes &attrs)
{
    return statWith(false, path, attrs);
}

QString SftpClient::CanonicalPath(const QString &path, QString &canonical)
{
    canonical.clear();
    if (!Active())
        return lastError(path);
    char *resolved = sftp_canonicalize_path(static_cast<sftp_session>(sftp_), encodeName(path).constData());
    if (!resolved)
        return lastError(path);
    canonical = decodeName(resolved);
    // The text was allocated by libssh and is released with its own function, after the copy was
    // made.
    ssh_string_free_char(resolved);
    return QString();
}

QString SftpClient::SetAttributes(const QString &path, const SftpAttributes &attrs)
{
    sftp_attributes_struct a{};
    // Only fields whose flag is set are sent, so the others stay as they are on the server. The
    // mask drops the file type bits: 0100644 becomes 0644. Size is not sent at all.
    if (attrs.HasPermissions) {
        a.flags |= SSH_FILEXFER_ATTR_PERMISSIONS;
        a.permissions = attrs.Permissions & 07777;
    }
    if (attrs.HasTimes) {
        a.flags |= SSH_FILEXFER_ATTR_ACMODTIME;
        a.mtime = quint32(attrs.ModifiedSeconds);
        // One flag covers both times, so an access time must go along; when it is 0 the
        // modification time stands in for it.
        a.atime = quint32(attrs.AccessedSeconds ? attrs.AccessedSeconds : attrs.ModifiedSeconds);
    }
    VARNOK_SFTP_CALL(sftp_setstat(static_cast<sftp_session>(sftp_), encodeName(path).constData(), &a), path);
}

#undef VARNOK_SFTP_CALL

QString SftpClient::Download(const QString &remotePath, const QString &localPath, const Progress &progress)
{
    if (!Active())
        return lastError(remotePath);
    auto *s = static_cast<sftp_session>(sftp_);
    sftp_file file = sftp_open(s, encodeName(remotePath).constData(), O_RDONLY, 0);
    if (!file)
        return lastError(remotePath);
    // Closes the remote file on every return below.
    std::unique_ptr<sftp_file_struct, int (*)(sftp_file)> closer(file, sftp_close);
    qint64 total = -1;
    if (sftp_attributes a = sftp_fstat(file)) {
        // Without a size from the server total stays -1, and the end is found by an empty reply
        // instead.
        if (a->flags & SSH_FILEXFER_ATTR_SIZE)
            total = qint64(a->size);
        sftp_attributes_free(a);
    }
    AtomicFileWriter writer(localPath);
    QString error = writer.Open(QFile::exists(platform::ToHostPath(localPath)));
    if (!error.isEmpty())
        return localPath + QStringLiteral(": ") + error;

    // Requests go out ahead of the replies; each reply is taken in order.
    // The offset is set before each request, as libssh moves its own offset
    // back after a short reply.
    const int block = sftpBlock(ReadBlockSize);
    struct Pending {
        quint64 offset;
        uint32_t length;
        uint32_t id;
    };
    std::deque<Pending> pending;
    quint64 nextOffset = 0, done = 0;
    bool atEnd = false;
    QByteArray buffer(block, Qt::Uninitialized);
    auto request = [&]() -> bool {
        if (sftp_seek64(file, nextOffset) != 0)
            return false;
        const int id = sftp_async_read_begin(file, uint32_t(block));
        if (id < 0)
            return false;
        // The queue holds the requests in file order, and nextOffset moves on by a full block
        // whatever the reply will bring.
        pending.push_back({nextOffset, uint32_t(block), uint32_t(id)});
        nextOffset += block;
        return true;
    };
    // No more requests than the file can use: with blocks of 1024 a file of 2500 bytes gets 2500 /
    // 1024 + 1 = 3 (at 0, 1024 and 2048), if the limit allows as many. An empty file still gets
    // one.
    const int inFlight = total >= 0 && total / block + 1 < kDownloadRequestsInFlight ? int(total / block) + 1
                                                                                     : kDownloadRequestsInFlight;
    for (int i = 0; i < inFlight; ++i)
        if (!request())
            return lastError(remotePath);
    while (!pending.empty()) {
        const Pending p = pending.front();
        pending.pop_front();
        const int got = sftp_async_read(file, buffer.data(), p.length, p.id);
        if (got < 0)
            return lastError(remotePath);
        // From here on no request is added, so the queue runs empty and the loop ends.
        if (atEnd)
            continue; // replies to requests past the end
        // Writes follow one another without seeking, so a block may be written only when it starts
        // where the last one ended; a gap would shift all bytes after it.
        if (got == 0 || p.offset != done) {
            atEnd = true;
            continue;
        }
        error = writer.Write(buffer.constData(), got);
        if (!error.isEmpty())
            return localPath + QStringLiteral(": ") + error;
        done += quint64(got);
        // Example: 1000 bytes arrive for the 1024 asked at offset 0. The missing 24 are requested
        // at offset 1000 and put at the front of the queue, before the block at 1024, which keeps
        // the file order.
        if (quint64(got) < p.length) {
            // A short reply: ask again for the rest of this block before the requests already out.
            if (total >= 0 && done >= quint64(total)) {
                atEnd = true;
                continue;
            }
            if (sftp_seek64(file, done) != 0)
                return lastError(remotePath);
            const int id = sftp_async_read_begin(file, p.length - uint32_t(got));
            if (id < 0)
                return lastError(remotePath);
            pending.push_front({done, p.length - uint32_t(got), uint32_t(id)});
        }
        if (progress && !progress(qint64(done), total))
            return QStringLiteral("Download of %1 stopped").arg(remotePath);
        // Each written reply makes room for one new request, which keeps the number under way
        // steady. With an unknown size this goes on until the end is seen.
        if (!atEnd && (total < 0 || nextOffset < quint64(total)) && !request())
            return lastError(remotePath);
    }
    // Reached only when the queue is empty; a failure or a stop by progress returns earlier,
    // without a commit.
    error = writer.Commit();
    return error.isEmpty() ? QString() : localPath + QStringLiteral(": ") + error;
}

QString SftpClient::Upload(const QString &localPath, const QString &remotePath, const Progress &progress)
{
    QFile local(platform::ToHostPath(localPath));
    // The local file is opened first, so one that cannot be read leaves the remote file untouched.
    if (!local.open(QIODevice::ReadOnly))
        return localPath + QStringLiteral(": ") + local.errorString();
    if (!Active())
        return lastError(remotePath);
    // Writes go straight to the remote name, which is emptied by the opening. After a stop or an
    // error it holds what was written until then.
    sftp_file file = sftp_open(static_cast<sftp_session>(sftp_), encodeName(remotePath).constData(),
                               O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!file)
        return lastError(remotePath);
    std::unique_ptr<sftp_file_struct, int (*)(sftp_file)> closer(file, sftp_close);
    const qint64 total = local.size();
    const int block = sftpBlock(WriteBlockSize);
    QByteArray buffer(block, Qt::Uninitialized);
    qint64 done = 0;
    for (;;) {
        const qint64 n = local.read(buffer.data(), block);
        if (n < 0)
            return localPath + QStringLiteral(": ") + local.errorString();
        if (n == 0)
            break;
        // A count below n is an error as well; the rest of the block is not sent again.
        if (sftp_write(file, buffer.constData(), size_t(n)) != ssize_t(n))
            return lastError(remotePath);
        done += n;
        if (progress && !progress(done, total))
            return QStringLiteral("Upload of %1 stopped").arg(remotePath);
    }
    // The file is closed by hand so that an error the server reports at closing is not lost.
    // release() takes it from closer, which would otherwise close it a second time.
    if (sftp_close(closer.release()) != SSH_OK)
        return lastError(remotePath);
    return QString();
}

} // namespace platform
