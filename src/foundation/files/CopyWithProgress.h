#pragma once
#include "foundation/files/AtomicFileWriter.h"

#include <QString>
#include <functional>
#include <sys/types.h>

// Copies one file to a target that is replaced only when every byte is on
// the disk (AtomicFileWriter; a new target is not waited for): the kernel copies the data where it can
// (copy_file_range), otherwise it is read and written in blocks. After each
// block progress gets the bytes copied so far (0 first, before any data);
// *cancel (when given; the progress handler may set it) is read between blocks and ends the copy with kCopyCancelledText,
// leaving an existing target as it was. The error text is empty on success.
// Paths are in any program form (see platform/DriveTable.h).
// With a batch, the copied file is handed to it in place of the commit
// (see ReplaceBatch.h): the target is replaced when the batch is flushed,
// and committed is called then with the rename's error text; without one,
// committed is not used.
// finish (when given) is called with the new file's handle before it is
// put in place, to give it times; it may change the permission bits the
// copy gets (the source's, passed in mode).
// folders (when given) holds the folders of the source and the target open
// from one copy to the next, so that names are looked up from them.
using TCopyProgress = std::function<void(qint64 transferred)>;
using TCopyFinish = std::function<void(int handle, mode_t &mode)>;
class TReplaceBatch;
struct TCopyFolders;
QString CopyFileWithProgress(const QString &source, const QString &target, const TCopyProgress &progress,
                             const bool *cancel, TReplaceBatch *batch = nullptr,
                             std::function<void(const QString &error)> committed = {},
                             const TCopyFinish &finish = {}, TCopyFolders *folders = nullptr);

// The folders of many copies in a row (folders come one after another).
struct TCopyFolders {
    AtomicWriterFolder Source, Target;
    // The target's folder was made for these copies: a target in it is not
    // looked up first but taken to be new (one found after all is replaced
    // as any other, after the batch's flush).
    bool TargetFolderNew = false;
};

// The error text of a cancelled copy.
extern const QString kCopyCancelledText;
// Bytes copied between two progress calls (tests make it small).
qint64 &CopyProgressBlockBytes();
