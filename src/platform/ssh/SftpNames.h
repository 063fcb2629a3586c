#pragma once
// The entries of an SFTP (version 3) SSH_FXP_NAME reply read here, with the
// names taken by their length: a name holding NUL stays whole, so that the
// listing's name check can drop it (a reader that stops at the NUL would
// hand out another file's name).
#include "platform/ssh/SftpClient.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

namespace platform {

struct SftpRawEntry {
    QByteArray Name;
    QByteArray LongName;
    SftpAttributes Attrs;
};

// Reads the reply's body after its type and request id: the count, then
// each entry's name, long name and attributes. False when the body does
// not hold what it announces.
bool ParseSftpNames(QByteArrayView body, QList<SftpRawEntry> &entries);

} // namespace platform
