/*
 * Turns the raw body of an SFTP name reply into SftpRawEntry values. ParseSftpNames sets one
 * Reader over the body and passes it on to readAttributes, so a single offset carries the position
 * from field to field and the fields have to be taken in wire order. The first field that runs
 * past the end stops the parse with false.
 */
#include "platform/ssh/SftpNames.h"

#include <QtEndian>

namespace platform {

namespace {

// SSH_FILEXFER_ATTR_* and the file-type bits of the permissions.
constexpr quint32 kAttrSize = 0x1, kAttrUidGid = 0x2, kAttrPermissions = 0x4, kAttrTimes = 0x8,
                  kAttrExtended = 0x80000000;
constexpr quint32 kTypeMask = 0170000, kTypeDirectory = 0040000, kTypeRegular = 0100000, kTypeLink = 0120000;

// Holds a view, not a copy, so the bytes must outlive the Reader.
class Reader {
public:
    explicit Reader(QByteArrayView bytes) : bytes_(bytes) {}
    bool u32(quint32 &value)
    {
        if (bytes_.size() - at_ < 4)
            return false;
        value = qFromBigEndian<quint32>(bytes_.data() + at_);
        at_ += 4;
        return true;
    }
    bool u64(quint64 &value)
    {
        quint32 high = 0, low = 0;
        if (!u32(high) || !u32(low))
            return false;
        value = (quint64(high) << 32) | low;
        return true;
    }
    bool text(QByteArray &value)
    {
        quint32 size = 0;
        // Compared as 64-bit unsigned values, so an announced length of 0xFFFFFFFF is refused
        // rather than turning negative. The subtraction cannot go below zero, because at_ moves
        // only after a check.
        if (!u32(size) || quint64(bytes_.size() - at_) < size)
            return false;
        value = bytes_.sliced(at_, size).toByteArray();
        at_ += size;
        return true;
    }

private:
    QByteArrayView bytes_;
    qsizetype at_ = 0;
};

bool readAttributes(Reader &in, SftpAttributes &attrs)
{
    quint32 flags = 0, ignored = 0;
    if (!in.u32(flags))
        return false;
    if (flags & kAttrSize) {
        attrs.HasSize = true;
        if (!in.u64(attrs.Size))
            return false;
    }
    // Both ids are read just to step over them; otherwise the permissions would be taken from the
    // wrong bytes.
    if ((flags & kAttrUidGid) && !(in.u32(ignored) && in.u32(ignored)))
        return false;
    if (flags & kAttrPermissions) {
        attrs.HasPermissions = true;
        if (!in.u32(attrs.Permissions))
            return false;
        // For example, 0100644 masked with 0170000 leaves 0100000, a regular file.
        switch (attrs.Permissions & kTypeMask) {
        case kTypeRegular: attrs.Type = SftpAttributes::Regular; break;
        case kTypeDirectory: attrs.Type = SftpAttributes::Directory; break;
        case kTypeLink: attrs.Type = SftpAttributes::Symlink; break;
        case 0: attrs.Type = SftpAttributes::Unknown; break;
        default: attrs.Type = SftpAttributes::Special; break;
        }
    }
    if (flags & kAttrTimes) {
        quint32 accessed = 0, modified = 0;
        if (!in.u32(accessed) || !in.u32(modified))
            return false;
        attrs.HasTimes = true;
        attrs.AccessedSeconds = accessed;
        attrs.ModifiedSeconds = modified;
    }
    if (flags & kAttrExtended) {
        quint32 count = 0;
        if (!in.u32(count))
            return false;
        QByteArray type, data;
        // A huge count cannot spin for long: a pair takes at least eight bytes, so the loop fails
        // once the body is used up.
        for (quint32 i = 0; i < count; ++i)
            if (!in.text(type) || !in.text(data))
                return false;
    }
    return true;
}

} // namespace

bool ParseSftpNames(QByteArrayView body, QList<SftpRawEntry> &entries)
{
    Reader in(body);
    quint32 count = 0;
    if (!in.u32(count))
        return false;
    for (quint32 i = 0; i < count; ++i) {
        SftpRawEntry entry;
        if (!in.text(entry.Name) || !in.text(entry.LongName) || !readAttributes(in, entry.Attrs))
            return false;
        // Entries read before a later failure stay in the list, which is not cleared here.
        entries.append(std::move(entry));
    }
    return true;
}

} // namespace platform
