#pragma once
#include "zip/ZipStreams.h"

#include "foundation/files/PathText.h"

#include <QDateTime>
#include <QString>
#include <memory>

class AtomicFileWriter;
class AtomicWriterFolder;

// File helpers of the reader on names in the program's Windows path grammar.
bool FileExists(const QString &name); // an existing file that is not a folder
bool DirectoryExists(const QString &name);
bool ForceDirectories(const QString &name);
bool DeleteFile(const QString &name);
QDateTime FileAge(const QString &name); // invalid when the file does not exist
// What stands at a target name, from one look at the file system.
struct TTargetState {
    bool exists = false;
    bool isDirectory = false;
    bool readOnly = false;
};
TTargetState TargetState(const QString &name);
// The same for a host path, looked up from the folder held open for the
// entries being written there.
TTargetState TargetState(AtomicWriterFolder &folder, const QString &hostName);
// (ExtractFilePath and ExtractFileName are those of foundation/files/PathText.h)
QString ExtractFileExt(const QString &name); // with the dot
QString ChangeFileExt(const QString &name, const QString &ext);
// "C:\" style roots: removable or optical drives, and the volume label.
bool isDriveRemovable(const QString &root);
QString GetVolumeLabel(const QString &root);

// An extracted file: written under a temporary name beside its final name
// (foundation/files/AtomicFileWriter.h) and renamed over it only when it
// checked out and every byte reached the disk. Discarded (deleted) unless
// committed, so a failed entry never leaves a half-written file or touches
// an existing one.
class TExtractTarget {
public:
    // folder: held open across the files of one extraction (may be null)
    explicit TExtractTarget(AtomicWriterFolder *folder = nullptr);
    ~TExtractTarget();
    TExtractTarget(const TExtractTarget &) = delete;
    TExtractTarget &operator=(const TExtractTarget &) = delete;

    // Creates the new file in finalName's folder (targetExists: a file stands
    // at finalName); false when it cannot be made. finalName may be a host path.
    bool Create(const QString &finalName, bool targetExists = false);
    // Where the decoder writes; a failed write comes back short.
    TStream *Stream() const { return stream_.get(); }
    // Gives the file the date (seconds since 1970, when not negative) and the
    // read-only attribute, closes it (after fsync when sync is set) and puts
    // it under the final name. False when any step failed: the new file is
    // gone then.
    bool Commit(qint64 modifiedSecs, bool readOnly, bool sync);
    void Discard();
    // The system's reason for the first failure, empty when none.
    QString ErrorText() const;

private:
    AtomicWriterFolder *folder_;
    std::unique_ptr<AtomicFileWriter> writer_;
    std::unique_ptr<TStream> stream_;
};
