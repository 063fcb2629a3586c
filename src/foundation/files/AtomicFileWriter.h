#pragma once
#include <QByteArray>
#include <QString>
#include <sys/types.h>

class TReplaceJournal;

// The folder part of a host path ("/" for a name at the root) and where its
// last part starts; -1 when the path has no "/".
qsizetype SplitHostPath(const QString &hostPath, QString &folder);

// A folder held open for the writers of many files in it (an extraction):
// their names are then looked up from it, not walked from the root for
// every step. One folder at a time; a writer keeps using it until Commit
// or Abort, so the folder is not switched while a writer is open.
class AtomicWriterFolder {
public:
    AtomicWriterFolder() = default;
    ~AtomicWriterFolder() { Close(); }
    AtomicWriterFolder(const AtomicWriterFolder &) = delete;
    AtomicWriterFolder &operator=(const AtomicWriterFolder &) = delete;

    // The descriptor of the host folder, opened unless it is the one held
    // already; -1 with errno set when it cannot be opened.
    int Use(const QString &hostFolder);
    // The descriptor of the folder that holds hostPath (as Use), with the
    // last part of hostPath in leaf.
    int UseFolderOf(const QString &hostPath, QByteArray &leaf);
    void Close();

private:
    QString path_;
    int fd_ = -1;
};

// Writes a file beside its target and puts it in the target's place only
// when every byte is written: Open, Write as often as needed, then Commit or
// Abort. The file is made unnamed in the target's folder (O_TMPFILE) and
// linked under the target's name on Commit; where the file system refuses
// unnamed files it gets a temporary name instead. A target that exists is
// swapped with the new file in one step and then removed, or replaced by a
// rename where the swap is refused. Any failure (write, fsync, close, link,
// rename) removes the new file and leaves an existing target as it was; the
// writer is not committed unless Commit said so, and its destructor aborts.
//
// Paths are in any program form (see platform/DriveTable.h), host paths
// included; with a folder given, the writer works relative to it. Failures come
// back as the system's error text, empty on success. Writes go straight to
// the file: callers that write small pieces buffer them themselves.
class AtomicFileWriter {
public:
    explicit AtomicFileWriter(const QString &target, AtomicWriterFolder *folder = nullptr);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter &) = delete;
    AtomicFileWriter &operator=(const AtomicFileWriter &) = delete;

    // Creates the new file in the target's folder (mode less the umask, as
    // any new file). A caller that knows the target exists says so: the
    // file then gets its temporary name at once, as the target's name is
    // taken anyway.
    QString Open(bool targetExists = false, mode_t mode = 0666);
    // Writes all size bytes. After a failure every further Write and the
    // Commit give the same error.
    QString Write(const void *data, qint64 size);
    // Closes the file (after fsync when sync is set) and renames it to the target.
    QString Commit(bool sync = false);
    // Commit in two steps, for many files put in place together: PutInPlace
    // leaves a replaced file under the temporary name, and RemoveReplaced
    // (which must follow, from any one thread) removes it, or undoes the
    // swap where a folder stood at the target's name. Each gives the
    // error so far.
    QString PutInPlace(bool sync = false);
    QString RemoveReplaced();
    // For an unnamed file whose target was not looked up: links it under the
    // target's name when that is free (committed: the error text). When the
    // name is taken it gets its temporary name, taken is set and the writer
    // stays open for Park or Commit, as if Open had been told the target exists.
    QString CommitIfFree(bool &taken);
    // Closes a file that has a temporary name and keeps it for a later
    // Commit (which then works by its name), so that many written files can
    // wait for their commit without holding a handle each. An unnamed file
    // cannot wait closed: it is committed at once. The error text is the
    // close's (the file is then removed) or the commit's. A parked file no
    // longer uses the held folder (which may move on): it works by full paths.
    QString Park();
    bool IsParked() const { return parked_; }
    // Closes and removes the temporary file; the target is not touched.
    void Abort();

    // The open temporary file, to give it times or a mode before Commit; -1 when closed.
    int Handle() const { return fd_; }
    bool IsOpen() const { return fd_ >= 0; }
    qint64 BytesWritten() const { return written_; }
    const QString &Target() const { return target_; }
    // The host path of the temporary file while it has a name; empty for an
    // unnamed file.
    QString TemporaryPath() const;
    // Whether Open makes unnamed files where the file system allows them
    // (on by default); tests turn it off to check the named fallback.
    static void SetUnnamedFilesAllowed(bool allowed);
    // The first failure so far, empty when none.
    const QString &ErrorText() const { return error_; }
    // The host path of the target, once opened.
    const QString &HostTarget() const { return hostTarget_; }
    // Temporary names are then the journal's, each folder recorded in it
    // before the first is made there (see ReplaceJournal.h). Before Open.
    void UseJournal(TReplaceJournal *journal) { journal_ = journal; }

private:
    QString failWith(int code);
    QString temporaryPrefix();
    QString place(bool sync, bool *taken);
    bool linkUnnamed();
    void linkTemporaryName();
    void replaceWithTemporary();

    QString hostTarget_;
    QString hostFolder_;
    AtomicWriterFolder *folder_;
    TReplaceJournal *journal_ = nullptr;
    // names relative to dirFd_ (the held folder, or AT_FDCWD with host paths)
    int dirFd_ = -1;
    QByteArray name_;
    QByteArray tempName_;
    bool unnamed_ = false;
    bool parked_ = false;
    bool replacedLeft_ = false; // the old file waits under tempName_ for RemoveReplaced
    QString target_;
    QString error_;
    int fd_ = -1;
    qint64 written_ = 0;
};

// The prefix of the writer's temporary names (".~vb" + hex digits + ".tmp").
inline constexpr char kAtomicTempPrefix[] = ".~vb";
