#pragma once
#include <QString>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <sys/types.h>
#include <vector>

class AtomicFileWriter;

// Written files put in their targets' places together. A file that
// replaces an existing target must be on the disk before its rename; a
// batch waits for the disk once for all of them (one flush of each file
// system they are on), then renames them in the order they came, so that
// the wait is paid once a batch, not once a file. Such files wait closed
// under their temporary names (no handle each). A file with a new target
// needs no flush: it is put in place as it comes. Each file's Done (and
// each action) is called in the order they came: at once while no file
// waits before it, else when the batch is flushed.
// A full batch (maxFiles replacing files or maxBytes of their bytes) is put
// in place at once. The Done calls of a flush come after all its renames.
class TReplaceBatch {
public:
    // Called after the rename with its error text (empty on success).
    using Done = std::function<void(const QString &error)>;
    static constexpr size_t kMaxFiles = 16384;
    static constexpr qint64 kMaxBytes = qint64(512) << 20;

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

private:
    struct File {
        std::unique_ptr<AtomicFileWriter> writer; // a replacing file waiting for the flush
        QString placed;                           // else the error of a file put in place already
        Done done;
        bool known = false; // the file system of a waiting file is known ...
        dev_t dev = 0;      // ... and this
    };
    void inOrder(const QString &error, Done done);
    void closeFileSystems();
    static void removeReplaced(std::vector<File> &files);
    static constexpr size_t kRemovalThreads = 4;

    size_t maxFiles_;
    qint64 maxBytes_;
    std::vector<File> files_;
    size_t waiting_ = 0;
    qint64 bytes_ = 0;
    // One open handle on each file system with files waiting, for its flush.
    std::map<dev_t, int> fileSystems_;
};
