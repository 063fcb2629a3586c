#pragma once
#include <QList>
#include <QString>

namespace platform {

// Network shares ("\\server\share") and the host folders they are mounted
// on. They come from, in this order: the shares this process connected,
// the environment variable
//
//   VARNOK_SHARES="\\srv\docs=/mnt/docs;\\nas\backup=/srv/nas"
//
// the network volumes of the drive table (their network names), and the
// SMB shares that the desktop has mounted for this user (GVfs).
struct ShareMapping {
    QString uncName;  // "\\server\share", possibly with further folders
    QString hostRoot; // host folder without trailing "/"
};

// Shares this process has connected (ShareConnect.h); they come first.
void AddConnectedShare(const ShareMapping &share);
void RemoveConnectedShare(const QString &uncName);

// Parses the VARNOK_SHARES form; malformed entries are skipped.
QList<ShareMapping> ParseShareMappings(const QString &text);
// Every share the table knows, in the order above (the desktop's last), each
// name once (compared without regard to case).
QList<ShareMapping> KnownShares();
// "\\server\share\dir" -> the host path under the share's folder (the
// longest matching network name wins; names compare without regard to
// case). Empty when no known share holds the path.
QString ShareToHostPath(const QString &uncPath);

} // namespace platform
