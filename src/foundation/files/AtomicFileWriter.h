#pragma once
#include <QString>

// Writes a file under a temporary name beside its target and puts it in the
// target's place only when every byte is on the disk: Open, Write as often
// as needed, then Commit (close, checked, and rename over the target) or
// Abort. Any failure (write, fsync, close, rename) removes the temporary
// file and leaves an existing target as it was; the writer is not committed
// unless Commit said so, and its destructor aborts.
//
// Paths are in any program form (see platform/DriveTable.h); failures come
// back as the system's error text, empty on success. Writes go straight to
// the file: callers that write small pieces buffer them themselves.
class AtomicFileWriter {
public:
    explicit AtomicFileWriter(const QString &target);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter &) = delete;
    AtomicFileWriter &operator=(const AtomicFileWriter &) = delete;

    // Creates the temporary file in the target's folder (mode 0666 less the
    // umask, as any new file).
    QString Open();
    // Writes all size bytes. After a failure every further Write and the
    // Commit give the same error.
    QString Write(const void *data, qint64 size);
    // Closes the file (after fsync when sync is set) and renames it to the target.
    QString Commit(bool sync = false);
    // Closes and removes the temporary file; the target is not touched.
    void Abort();

    // The open temporary file, to give it times or a mode before Commit; -1 when closed.
    int Handle() const { return fd_; }
    bool IsOpen() const { return fd_ >= 0; }
    qint64 BytesWritten() const { return written_; }
    const QString &Target() const { return target_; }
    // The host path of the temporary file while it exists.
    const QString &TemporaryPath() const { return tempPath_; }
    // The first failure so far, empty when none.
    const QString &ErrorText() const { return error_; }

private:
    QString failWith(int code);

    QString target_;
    QString tempPath_;
    QString error_;
    int fd_ = -1;
    qint64 written_ = 0;
};

// The prefix of the writer's temporary names (".~vb" + hex digits + ".tmp").
inline constexpr char kAtomicTempPrefix[] = ".~vb";
