#pragma once
#include <QString>

namespace platform {

// Folder for the per-user objects that stand in for named kernel objects
// (instance locks, hand-over sockets). Taken from VARNOK_RUNTIME_DIR, else
// XDG_RUNTIME_DIR, else /tmp/varnok-<uid>. Nothing is created or checked.
QString RuntimeDir();

// Makes the folder (mode 0700) when it is missing and checks it: it must
// be a real folder (not a link), belong to this process's user and be
// closed to everybody else. Another account could otherwise make it first
// and hold our lock or receive our hand-overs. Returns an error text that
// names the folder and what is wrong with it, empty when it can be used.
QString CheckRuntimeDir();

} // namespace platform
