#pragma once
#include <QList>
#include <QString>

namespace platform {

// Connecting and disconnecting network shares ("\\computer\share").
//
// A share that the share table (ShareTable.h) reaches already counts as
// connected. Any other share is mounted: in the user's desktop session by
// "gio mount smb://computer/share" (the answers to its prompts, the
// password among them, go to its standard input; connected once the
// share's folder has appeared), or, for the superuser
// without a desktop session, as a CIFS mount below the runtime folder with
// a credentials file that only its owner can read and that is removed as
// soon as the mount tool has read it. Credentials are used only when login
// and password are both given ("DOMAIN\login" names a domain); without them
// the desktop mounts anonymously and CIFS as a guest.
//
// For tests (and to try the program without a file server) the variable
//
//   VARNOK_CONNECTABLE_SHARES="\\srv\docs=/tmp/docs|login|password;\\srv\pub=/tmp/pub"
//
// replaces mounting: a listed share connects to its folder when the login
// (case ignored) and password match, or always when the entry names no
// login; wrong or missing credentials are refused with EACCES and a share
// that is not listed with kErrorNoNetOrBadPath.
struct ShareConnectResult {
    int code = 0;      // 0, an errno value or a code of SystemCodes.h
    QString provider;  // with kErrorExtendedError: the tool that failed
    QString message;   // with kErrorExtendedError: its own message
};
ShareConnectResult ConnectShare(const QString &computer, const QString &share, const QString &login,
                                const QString &password);

// Unmounts a share that this process connected (force: even when busy).
// 0 on success, kErrorNotConnected for a share it did not connect,
// kErrorExtendedError with the tool's message in message when the unmount failed.
int DisconnectShare(const QString &computer, const QString &share, bool force, QString &message);

struct ConnectableShare {
    QString uncName, hostRoot, login, password;
};
QList<ConnectableShare> ParseConnectableShares(const QString &text);

// How long a mount tool may take before it is given up, and how long the
// folder of a share the desktop mounted may take to appear after it.
struct ShareMountTimings {
    int mountToolMs = 60000;
    int mountedFolderMs = 10000;
};
ShareMountTimings &ShareMountTimingsRef();

} // namespace platform
