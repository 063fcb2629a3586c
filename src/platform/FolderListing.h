#pragma once
#include <QString>
#include "platform/SharedMemory.h"
#include <QStringList>
#include <QStringView>
#include <vector>

namespace platform {

// Windows file attributes as the program's data keeps them.
constexpr quint32 faReadOnly = 0x1;
constexpr quint32 faHidden = 0x2;
constexpr quint32 faSysFile = 0x4;
constexpr quint32 faDirectory = 0x10;
constexpr quint32 faArchive = 0x20;
constexpr quint32 faNormal = 0x80;
constexpr quint32 faReparsePoint = 0x400;
constexpr quint32 faAnyFile = 511;

// Listing codes: the few Windows error numbers the callers test; any other
// host failure keeps its errno value.
// (kErrorFileNotFound 2 and kErrorAccessDenied 5 come from SharedMemory.h.)
constexpr int kErrorPathNotFound = 3;
constexpr int kErrorNoMoreFiles = 18;
constexpr int kErrorNotReady = 21;
constexpr int kErrorDevNotExist = 55;
constexpr int kErrorNetNameDeleted = 64;

// One directory entry. Times are UTC nanoseconds since 1970.
// Attributes: read-only when the owner may not write, hidden for a leading
// dot, $10 a folder, $20 every file (the host keeps no archive bit, so each
// file looks changed to an archive-bit test), $400 a symbolic link or a
// folder on which another volume is mounted. A link reports its target's
// kind, size and times; a link whose target cannot be reached counts as a
// link to a folder. The creation time is the birth time, the last-write
// time where the file system keeps none.
struct TMySearchRec {
    QString Name;
    quint32 Attr = 0;
    qint64 Size = 0;
    qint64 ftCreationTime = 0;
    qint64 ftLastWriteTime = 0;
    quint32 Mode = 0; // the host's type and permission bits (of a link's target); 0 when not read
};

struct TFolderListing {
    int Code = 0;                  // 0 listed; else why the folder could not be opened
    int EndCode = kErrorNoMoreFiles; // how reading ended: 18, or the code of a read failure
    std::vector<TMySearchRec> Entries; // in the host's order, without "." and ".."
    QStringList Skipped;           // host names with "\" or a control character, unchanged
    quint64 Device = 0, Inode = 0; // of the folder listed
};

// Lists a folder given in the program's path grammar (any form, also the
// long-path prefix, with or without trailing "\") once, reading each entry
// relative to the folder's descriptor. mask "*" or "*.*" keeps every entry,
// a name without wildcards is looked up directly (letter case ignored when
// the exact name is missing), any other mask is matched by MatchesFileMask.
// Returns true when the folder was opened. out is reset first; its entries'
// memory is kept for reuse.
// What a listing reads of each entry: everything, or only what a folder
// tree shows (the name and the folder, archive and hidden attributes),
// without reading a file's status where the folder entry gives its kind;
// Size, times, read-only and the mount mark then stay empty (links and
// entries of unknown kind are read fully).
enum class ListingDetail { Full, Kinds };
bool ListFolder(const QString &folder, const QString &mask, TFolderListing &out,
                ListingDetail detail = ListingDetail::Full);

// The entry of a path itself (its folder's listing for its name); code as
// ListFolder's Code, kErrorFileNotFound when the name is missing.
bool FindOwnEntry(const QString &path, TMySearchRec &rec, int &code);

// Wildcard mask against a whole name: "*" any run (separators included),
// "?" one character, "[...]" a set or range ("[!...]" its complement), any
// other character literal; ASCII letters compare without regard to case.
bool MatchesFileMask(QStringView name, QStringView mask);

// The listing code of an errno value.
int ListingCodeOfErrno(int err);
// The message of a listing code (the host's text for an errno value).
QString ListingCodeMessage(int code);

} // namespace platform
