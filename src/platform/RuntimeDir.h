#pragma once
#include <QString>
#include <sys/types.h>

namespace platform {

// A program started through pkexec runs as the superuser on behalf of the
// user who asked for it, whom pkexec names in PKEXEC_UID.
struct PkexecCallerInfo {
    bool elevated = false; // the superuser with PKEXEC_UID set
    bool known = false;    // PKEXEC_UID names an account of this system
    uid_t uid = 0;
};
PkexecCallerInfo PkexecCaller();

// Folder for the per-user objects that stand in for named kernel objects
// (instance locks, hand-over sockets). Taken from VARNOK_RUNTIME_DIR, else
// XDG_RUNTIME_DIR, else /tmp/varnok-<uid>. Nothing is created or checked.
// Under pkexec (whose cleared environment carries no runtime folder) it is
// the invoking user's: /run/user/<uid> when that exists, else
// /tmp/varnok-<uid>, so that an elevated helper finds that user's locks and
// hand-over sockets.
QString RuntimeDir();

// Makes the folder (mode 0700) when it is missing and checks it: it must
// be a real folder (not a link), belong to this process's user (under
// pkexec: to the invoking user, and a missing folder is not made) and be
// closed to everybody else. Another account could otherwise make it first
// and hold our lock or receive our hand-overs. Returns an error text that
// names the folder and what is wrong with it, empty when it can be used.
QString CheckRuntimeDir();

} // namespace platform
