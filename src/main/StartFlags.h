#pragma once
#include <functional>

// Process-wide values of the start-up: readiness flags and the switches of
// the command line.
struct StartFlags {
    bool dataModuleReady = false;
    bool mainFormReady = false;
    bool minimize = false;       // "-minimize"
    bool quiet = false;          // "-q"
    bool run = false;            // "-run="
    bool startup = false;        // "-startup"
    bool progRestarted = false;  // "-progrestarted"
    bool quietCloseRequested = false;
    bool needClose = false;      // hand-over "NeedClose"
    bool endRequested = false;   // the system asked the program to end (SIGTERM, the session's end)
    // Lets go of the single-instance lock (the main window's clean-up does,
    // so that the update program sees the program gone).
    std::function<void()> releaseInstanceLock;
    // Closes the hand-over channel that the start-up opened as soon as it
    // held the lock.
    std::function<void()> closeHandOverChannel;
};

extern StartFlags gStart;
// Prefix of the shared-memory names.
extern const char *const kSharedMemoryPrefix;
