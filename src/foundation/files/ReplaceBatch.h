#pragma once
#include "foundation/files/ReplaceJournal.h"

#include <QElapsedTimer>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <sys/types.h>
#include <vector>

class AtomicFileWriter;

// Written files put in their targets' places together. A file that
// replaces an existing target must be on the disk before its rename; a
// batch waits for the disk once for all of them (one flush of each local
// file system they are on; elsewhere each file is flushed on its own), then
// renames them, removing each replaced old file right after its rename, so
// that the wait is paid once a batch, not once a file. Such files wait
// closed under their temporary names (no handle each), recorded in the
// batch's journal (ReplaceJournal.h) so that a killed batch leaves nothing
// behind once the next batch or the next start has run. A file with a new
// target needs no flush: it is put in place as it comes. Each file's Done
// (and each action) is called in the order they came: at once while no file
// waits before it, else when the batch is flushed, after all its renames.
// A batch is flushed when it is full: maxFiles replacing files, or their
// bytes reaching maxBytes or half of the free space their file system had
// when the batch began there, or kMaxMillis after its first file (a kill
// loses no more finished work than that).
class TReplaceBatch {
public:
    // Called after the rename with its error text (empty on success).
    using Done = std::function<void(const QString &error)>;
    static constexpr size_t kMaxFiles = 16384;
    static constexpr qint64 kMaxBytes = qint64(512) << 20;

    static constexpr qint64 kMaxMillis = 1500;

    // Cleans up after batches killed before (RecoverInterruptedReplaces).
    explicit TReplaceBatch(size_t maxFiles = kMaxFiles, qint64 maxBytes = kMaxBytes);
    ~TReplaceBatch(); // files not yet put in place are removed, their targets kept
    TReplaceBatch(const TReplaceBatch &) = delete;
    TReplaceBatch &operator=(const TReplaceBatch &) = delete;

    // Takes a writer that holds all its bytes (open, not committed);
    // replacing says whether its target exists.
    void Add(std::unique_ptr<AtomicFileWriter> writer, bool replacing, Done done);
    // An action to run at its turn among the renames (a folder's times,
    // set after the files put in it before).
    void Then(Done action);
    // Flushes and renames every file held; each one's Done is called.
    void Flush();
    bool IsEmpty() const { return files_.empty(); }
    // Before a file of this many bytes is written for the batch: the files
    // held are put in place first when it would take the batch past its
    // bound of bytes (their old files are then given back), or when the
    // batch is old enough to be flushed.
    void MakeRoom(qint64 bytes);
    // The journal that the writers handed to the batch name their files by.
    TReplaceJournal *Journal() { return &journal_; }

private:
    struct File {
        std::unique_ptr<AtomicFileWriter> writer; // a replacing file waiting for the flush
        QString placed;                           // else the error of a file put in place already
        Done done;
        bool known = false; // the file system of a waiting file is known ...
        dev_t dev = 0;      // ... and this
    };
    // A file system with files waiting: a handle for its flush, whether one
    // flush of it covers them, and its share of the batch's bound.
    struct FileSystem {
        int fd = -1;
        bool syncfs = false;
    };
    void inOrder(const QString &error, Done done);
    void closeFileSystems();
    void noteFileSystem(int handle, dev_t dev);
    bool full() const;
    static void putInPlace(std::vector<File> &files, const std::map<dev_t, bool> &flushed);
    static constexpr size_t kRenameThreads = 4;

    size_t maxFiles_;
    qint64 maxBytes_;
    qint64 limit_ = 0; // the bound of bytes of this batch
    std::vector<File> files_;
    size_t waiting_ = 0;
    qint64 bytes_ = 0;
    QElapsedTimer started_;
    std::map<dev_t, FileSystem> fileSystems_;
    TReplaceJournal journal_;
};

// Whether one syncfs of a file system of this type (statfs f_type) puts
// every file written on it on the disk: local disk file systems. Network
// and user-space ones (CIFS, NFS, FUSE ...) forward a file's flush to their
// server or daemon only through its fsync.
bool SyncfsCoversFiles(unsigned long fsType);

// The age at which a batch is flushed (kMaxMillis; tests that stop a batch
// at a chosen moment raise it, so that a slow machine does not flush first).
qint64 &ReplaceBatchMaxMillis();

// Called between a file's rename and the removal of the old file it
// replaced, with the target's host path (tests stop a batch there).
std::function<void(const QString &hostTarget)> &ReplaceBatchRenamedHook();
