#pragma once
#include <QString>

namespace platform {

// Folder for the per-user objects that stand in for named kernel objects
// (instance locks, hand-over sockets). Taken from VARNOK_RUNTIME_DIR, else
// XDG_RUNTIME_DIR, else /tmp/varnok-<uid>; created with mode 0700.
QString RuntimeDir();

} // namespace platform
