#pragma once
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class AtomicFileWriter;

// Written files put in their targets' places together. A file that
// replaces an existing target must be on the disk before its rename; a
// batch waits for the disk once for all of them (one flush of each file
// system they are on), then renames them in the order they came, so that
// the wait is paid once a batch, not once a file. Files with new targets
// go with the batch (their names appear in order) but need no flush.
// A full batch (kMaxFiles files or kMaxBytes bytes) is put in place at once.
class TReplaceBatch {
public:
    // Called after the rename with its error text (empty on success).
    using Done = std::function<void(const QString &error)>;
    static constexpr size_t kMaxFiles = 256;
    static constexpr qint64 kMaxBytes = qint64(256) << 20;

    TReplaceBatch();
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
        std::unique_ptr<AtomicFileWriter> writer;
        bool replacing;
        Done done;
    };
    std::vector<File> files_;
    qint64 bytes_ = 0;
};
