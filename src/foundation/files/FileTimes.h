#pragma once
#include <QString>

#include "foundation/text/DateTime.h"

// File times. Paths are in any program form (see platform/DriveTable.h).

// One directory entry as a listing gives it. Times are UTC nanoseconds
// since 1970; the creation (birth) time is known only where the file
// system keeps it.
struct TSearchRec {
    QString Name;
    qint64 Size = 0;
    bool IsDir = false;
    bool IsSymLink = false;
    bool HasCreationTime = false;
    qint64 CreationTime = 0;
    qint64 LastWriteTime = 0;
};

// Reads the entry of a host path itself (a symbolic link is not followed);
// false when there is none.
bool FindEntry(const QString &hostPath, TSearchRec &rec);

constexpr int kFileDT_Creation = 1;
constexpr int kFileDT_LastWrite = 2;

// A UTC file time as a local date-time.
TDateTime FileTime_to_DateTime(qint64 utcNanoseconds);

// The creation (mode 1) or last-write (mode 2) time of a file or folder as a
// local date-time; 0 when there is no such entry, and for mode 1 also when
// the file system keeps no creation time. An exception leaves the context
// "GetFileDT: FileName=..., mode=..." in the critical-error record and goes on.
TDateTime GetFileDT(const QString &path, int mode);
TDateTime GetFileDT_for_SearchRec(const TSearchRec &rec, int mode);

// Sets the last-write time (mode 2) of a file or folder from a local
// date-time. The creation time cannot be set on this system: mode 1 gives
// false and changes nothing. False too when the path cannot be reached.
bool SetFileDT(const QString &path, int mode, TDateTime dt);
// The same for an open file (its last-write time), from an instant
// (milliseconds since 1970, UTC; see LocalTimes.h).
bool SetHandleLastWriteMs(int handle, qint64 epochMs);
