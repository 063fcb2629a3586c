#pragma once
#include "zip/ZipStreams.h"

#include "foundation/files/PathText.h"

#include <QDateTime>
#include <QString>
#include <memory>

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
bool ClearReadOnly(const QString &name);
// (ExtractFilePath and ExtractFileName are those of foundation/files/PathText.h)
QString ExtractFileExt(const QString &name); // with the dot
QString ChangeFileExt(const QString &name, const QString &ext);
// "C:\" style roots: removable or optical drives, and the volume label.
bool isDriveRemovable(const QString &root);
QString GetVolumeLabel(const QString &root);

// An extracted file: written under a temporary name beside its final name
// and renamed over it only when it checked out. Discarded (deleted) unless
// committed, so a failed entry never leaves a half-written file or touches
// an existing one.
class TExtractTarget {
public:
    TExtractTarget() = default;
    ~TExtractTarget();
    TExtractTarget(const TExtractTarget &) = delete;
    TExtractTarget &operator=(const TExtractTarget &) = delete;

    // Creates the temporary file in finalName's folder; false when it cannot be made.
    bool Create(const QString &finalName, int bufferSize, bool flushOnClose);
    TStream *Stream() const { return stream_.get(); }
    // Closes the file, gives it the date (when valid) and the read-only
    // attribute, and renames it to the final name.
    bool Commit(const QDateTime &modified, bool readOnly);
    void Discard();

private:
    QString finalName_;
    QString tempHost_;
    std::unique_ptr<TLFNFileStream> stream_;
};
