#pragma once
#include <QByteArrayView>
#include <QString>
#include <vector>

#include "foundation/stored/FilesList.h"

// The files-list text, as the background service writes it (UTF-8, lines
// ending in LF or CR LF):
//   - an optional permission block: a first line containing "BEGIN ACL",
//     one access-list text a line, a line containing "END ACL";
//   - the header, "#"-separated key=value pairs with "TotalCountElem";
//   - the elements in index order, each an ignored separator line, a kind
//     line and the kind's value lines:
//       1 root:   IsFile, IsEndNode, SourcePath, DestPath, Size, ModifDate,
//                 CreationDate, Attr, Permissions, NeedAction, ResultAction,
//                 FailedReason
//       2 folder on a path: Parent_ix, SourcePath, Attr, Permissions
//       3 object below a root: Parent_ix, IsFile, SourcePath, Size,
//                 ModifDate, CreationDate, Attr, Permissions, NeedAction,
//                 ResultAction, FailedReason
//     any other kind: an element with the defaults and no value lines.
// Booleans are "1" or false; dates are day counts with any single
// non-digit as decimal separator; "-" is an empty Permissions or FailedReason.

// Lines of an open file, read in large pieces straight from its descriptor.
// A line is valid until the next call.
class TFilesListTextReader {
public:
    explicit TFilesListTextReader(int fd);
    // The next line without its line end; false at the end of the text.
    // Throws QKError when the file cannot be read.
    bool ReadLine(QByteArrayView &line);
    bool Eof();
    // Back to the start of the file; throws QKError when that fails.
    void Rewind();
    // Bytes of the file taken by the lines read so far.
    qint64 Consumed() const { return consumed_; }

private:
    bool fill();

    int fd_;
    std::vector<char> buf_;
    size_t pos_ = 0;
    size_t end_ = 0;
    bool atFileEnd_ = false;
    bool atStart_ = true;
    qint64 consumed_ = 0;
};

// Reads the permission block at the start of the text: its lines joined by
// CR LF and trimmed. When the first line does not contain "BEGIN ACL" the
// file is read again from its start and the block is empty. A block
// without an "END ACL" line keeps every line up to the end of the text
// (the loader then reports the missing header).
void Read_ACL_BLOCK_IfNeeded(TFilesListTextReader &file, QString &block);

// Reads a files-list text into files (replaced). Errors come back in error,
// empty on success; the list then holds only the elements read. A text
// that holds fewer elements than its header counts, a count the file
// cannot hold, a parent index outside -1 .. count-1 or equal to the
// element's own index are load errors.
void LoadFilesListFromDisk(const QString &fileName, PMassSourceFiles &files, QString &block, bool diagnostic,
                           QString &error);
