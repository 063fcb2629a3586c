#pragma once
#include <QList>
#include <QString>
#include <QStringList>

#include "foundation/stored/StoredTexts.h"

// The five texts of a file filter (TFileFilters): how the filter page
// writes them and how the scanners read them. The texts live in the
// SourceData lines (and Masks also in the parameter "GlobalMasks"), which
// hold the rest of a line whole: a "#" in a name is harmless there.
//
// The filter syntax has no escapes. A name (a path element) that holds one
// of its own characters cannot be written into a filter and is refused:
// "|" (separates exclusions), "<" and ">" (mark regular expressions), "*"
// and "?" (wildcards), ";" in masks (separates masks), and a line break.

// ---- Format A, Masks: "" all files; "@" the global masks; else
// optionally "-:" (all files except these) and entries joined by ";".
struct TMaskList {
    bool UseGlobal = false; // "@"
    bool Except = false;    // "-:"
    QStringList Entries;    // wildcard masks and "<" + regular expression + ">"
};

// A typed mask as it is kept: trimmed, and a bare word (no "\", "/", "*"
// or ".") as the extension "*." + word.
QString NormaliseMaskEntry(const QString &typed);
// Empty when the entry can be stored, else why not.
QString CheckMaskEntry(const QString &entry);
// Drops empty entries and "*.*"; raises QKError for an entry that CheckMaskEntry refuses.
QString PackMasks(const TMaskList &masks);
TMaskList ParseMasks(const QString &text);

// ---- Format B, ExcludedAttr: the ticked names joined by ";", always in this order.
struct TExcludedAttr {
    bool ReadOnly = false;
    bool Hidden = false;
    bool SysFile = false;
};
QString PackExcludedAttr(const TExcludedAttr &attr);
// Each name counts when it occurs in the text.
TExcludedAttr ParseExcludedAttr(const QString &text);

// ---- Format C, ExcludedObjects: "" all sub-folders and files; "-1" only
// the files of the object's own folder; else entries type + ":" + text
// joined by "|".
enum ExcludedObjectType { eoFolder = 1, eoFile = 2, eoRemoteFolder = 3, eoRemoteFile = 4 };

struct TExcludedObject {
    int Type = eoFolder; // masks and regular expressions are stored as folders
    QString Text;        // relative path, wildcard mask or "<" + expression + ">"
};

struct TExcludedObjects {
    bool NoSubfolders = false; // "-1"
    QList<TExcludedObject> Entries;
};

// Empty when a relative path (elements joined by separator) can be stored
// as an exclusion, else why not.
QString CheckExcludedPath(const QString &relativePath, QChar separator);
// Empty when a typed mask or "<" + expression + ">" can be stored as an
// exclusion, else why not.
QString CheckExcludedMask(const QString &text);
// Adds an entry unless it is covered: an entry equal to one there (case
// ignored), or inside a folder already excluded, selects that one. A
// folder (not a mask or expression) first removes the entries inside it.
// Gives the index of the entry added or selected.
int AddExcludedObject(QList<TExcludedObject> &entries, const TExcludedObject &entry, QChar separator);
// Raises QKError for an entry that holds a line break or splits the list.
QString PackExcludedObjects(const TExcludedObjects &objects);
// An entry whose type is not a whole number raises QKError
// "obj_type: i=" + index + ", path=" + entry + ", FF.ExcludedObjects=" + text.
TExcludedObjects ParseExcludedObjectsText(const QString &text);

// ---- Format D, Size: operator, blank, number 0-99999, blank, unit.
struct TSizeFilter {
    QString Op;    // "<", ">", "<=", ">=", "="
    int Value = 0;
    QString Unit;  // "B", "KB", "MB", "GB"
};
// Raises QKError for an operator, number or unit outside the lists.
QString PackSizeFilter(const TSizeFilter &size);
// An empty text is no condition (false); a text that is not of the format raises QKError.
bool ReadSizeFilter(const QString &text, TSizeFilter &size);

// ---- Format E, Date: "create;" or "modif;" and one condition.
enum DateFilterKind { dfAge, dfDate, dfMaxDate };
struct TDateFilter {
    bool IsModif = true;   // modification time, else creation time
    int Kind = dfAge;
    QString Op;            // age and date
    int Value = 0;         // age: 0-999; date: whole days since 30 December 1899
    QString Unit;          // age: "H" hours or "D" days
};
QString PackDateFilter(const TDateFilter &date);
bool ReadDateFilter(const QString &text, TDateFilter &date);

// A file object (ObjectType 2 or 4) has no filter: five empty texts, an
// empty display text and empty folders allowed.
void ClearFileObjectFilters(TSourceData &object);
