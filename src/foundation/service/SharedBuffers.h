#pragma once
#include <QRecursiveMutex>
#include <QString>

#include "platform/SharedMemory.h"

// The five buffers shared with the background service. The service creates
// them; this program only opens them, after it saw the service running.
// Each holds one UTF-16 text ending with a zero character; multi-line texts
// have CR LF after every line.

// One buffer: the shared object and the lock that orders this program's
// threads on it. Hold Lock() across a read, change and write of the text.
class TSharedBuffer {
public:
    TSharedBuffer(const char *kind, const char *messageName);
    TSharedBuffer(const TSharedBuffer &) = delete;
    TSharedBuffer &operator=(const TSharedBuffer &) = delete;

    // The kind part of the object's name ("BSThread_file_").
    const QString &Kind() const { return kind_; }
    // The buffer's name in messages ("pBSThread").
    const QString &MessageName() const { return messageName_; }
    QRecursiveMutex &Lock() const { return lock_; }

    bool IsOpen() const;
    platform::SharedMemoryError Open(const QString &name, const platform::SharedMemoryAccess &access = {});
    void Close();
    // One read of the whole text; empty when the buffer is not open. error
    // is set when the read failed.
    QString ReadOnce(QString &error) const;
    // Replaces the whole text; nothing when the buffer is not open. A text
    // that does not fit is refused whole. Returns an error text.
    QString Write(const QString &text);

private:
    QString kind_;
    QString messageName_;
    mutable QRecursiveMutex lock_;
    platform::SharedMemory view_;
};

// In the order in which they are opened.
extern TSharedBuffer pBSThread;     // status of the running task, lines read by position
extern TSharedBuffer pPoruchenia;   // orders for this program, one per line
extern TSharedBuffer pCommand;      // one command for the service
extern TSharedBuffer pQueueBuffer;  // the run queue as a JSON array
extern TSharedBuffer pGlobalBuffer; // shared variables, "name=value" per line

// True only while all five buffers are open.
bool IsSharedMemoryOpen();

// The part of every buffer's name after its kind: the short tag, "_" and
// the Base64 form of the working folder.
QString SharedMemorySuffix();

// Who besides our user may own the buffers: the superuser and the account
// the service runs under; and the group of the setting "ServiceGroup", when
// this process belongs to it, may share them.
platform::SharedMemoryAccess SharedBufferAccess();

// Opens the object "Global\" + name into the buffer; error text empty on
// success. access: SharedBufferAccess() when not given.
void OpenSharedMemory(const QString &name, TSharedBuffer &buffer, QString &error,
                      const platform::SharedMemoryAccess *access = nullptr);
// Opens the five buffers in order and stops at the first failure; the ones
// opened before it stay open.
void OpenSharedMemoryPointers(const QString &suffix, QString &error);
// Closes every open buffer; a failure on one does not stop the rest.
void CloseSharedMemoryPointers();

// The buffer's text, retried on read errors (the service may be re-creating
// the object); raises QKError after the last attempt. Empty when not open.
QString ReadBuffer(const TSharedBuffer &buffer);
// Replaces the buffer's text (the command buffer is written this way).
// Nothing when not open; returns an error text for a text that does not fit.
QString WriteBuffer(TSharedBuffer &buffer, const QString &text);

// The box shown when the service runs but made no buffers for this
// program's working folder: what it means and how to mend it here.
QString ServiceServesAnotherFolderText();

// Opening the link when the service turned to running: closes it first when
// open, then tries to open the five buffers. Returns true when they opened.
// When the service never created them, traces the error, shows the error
// box, marks the run as ending on a critical error and returns false: the
// caller then cleans up and ends the program with exit code 0. Any other
// failure raises QKError with the error text.
bool OpenSharedMemoryLink();

// Attempts and pauses of the link; tests shorten them.
struct SharedLinkTimings {
    int openTries = 10;
    int openPauseMs = 50;
    int readTries = 100;
    int readPauseMs = 50;
};
SharedLinkTimings &SharedLinkTimingSettings();
