#pragma once
#include <QString>
#include <vector>

#include "foundation/stored/OptionalText.h"
#include "foundation/stored/RelocatingArray.h"
#include "foundation/text/DateTime.h"

// A files list: the record of a tree of files and folders, what a source
// held at the previous run, what a backup copy holds, or what a scan or a
// comparison produced. Each element keeps its parent's index; a root
// element (Parent_ix -1) keeps the full source path and its destination
// sub-path ("|"-joined), every other element only its own name. Full paths
// come from GetPathByChain (foundation/files/PathChain.h); names are data,
// so a path that something is written to is made with GetTargetPathByChain.
struct TSourceFile {
    QString SourcePath;   // a root: its full source path; else its own name
    // the texts most elements leave empty take 8 bytes each
    TOptionalText DestPath;     // a root: its destination sub-path, "|"-joined
    TOptionalText Permissions;  // line number in the permission block ("n" or "[n]"), empty when none
    TOptionalText FailedReason; // why the object failed, empty when it did not
    qint64 Parent_ix = -1;
    qint64 Size = 0;
    TDateTime ModifDate = 0;
    TDateTime CreationDate = 0;
    TDateTime VerNum = 0;
    int Attr = 0;          // Windows file attributes
    int ImageIndex = -1;   // icon of the views, -1 until known
    int ix_link_SD = -1;   // index of the task's source object, -1 until linked
    qint8 NeedAction = 0;  // -1 not analysed, 0 unchanged, 1 new, 2 modified, 3 deleted
    quint8 ResultAction = 0; // what the service did with the object
    quint8 NumTryCopy = 0;   // copy attempts of the service
    bool IsEndNode = false;  // an object of the list, not only a folder on the path to one
    bool IsFile = false;
    bool IsGot = false;      // working flags of the scanners
    bool IsPassed = false;
};

// Lists move their elements as bytes (TRelocatingArray): every member above
// is a relocatable Qt string, a TOptionalText or a plain value. A member
// that may point into itself (a std::string, a std::map) must not be added:
// the checks below stop the build until its type is declared relocatable,
// and the size check until whoever adds a member has looked at this.
Q_DECLARE_TYPEINFO(TSourceFile, Q_RELOCATABLE_TYPE);
static_assert(QTypeInfo<QString>::isRelocatable && QTypeInfo<TOptionalText>::isRelocatable);
static_assert(sizeof(TSourceFile) == 112, "a new member of TSourceFile: check that it moves as bytes");

// One element of a list.
using PSourceFile = TSourceFile *;

// The list owns its elements. They are held by value: a list of a million
// elements is one allocation (plus the names) instead of a million, and
// loading and walking it stay in order in memory. It grows without copying
// itself (elements move as bytes: every member stays valid at another
// address). An element's address is stable until the list grows.
using PMassSourceFiles = TRelocatingArray<TSourceFile>;

// Frees every element and empties the list (its memory goes back too).
void FinalizeFilesList(PMassSourceFiles &files);
