#pragma once
#include <QString>
#include <QStringList>

#include "foundation/stored/FilesList.h"

// Matching a synchronisation destination against the source files list:
// each destination entry finds its counterpart (marked IsPassed), a present
// file is judged changed or not (NeedAction 2 or 0) and gets the version
// its next copy will carry (VerNum); destination objects without a
// counterpart inside the destination image of a source folder are listed
// as extra objects ("2: " file, "1: " folder) when the rules delete them.
// Shared by the local walk and the remote workers.

struct TSyncRuleKinds {
    int ReplaceKind = -1; // "Replace.Kind"; -1 when absent
    int Delete = -1;      // "Delete"; -1 when absent
};
TSyncRuleKinds ReadSyncRuleKinds(const QString &syncRules);

// The destination tops: for each root folder of the list, destFolder + "sep"
// + its destination path, lower-cased, with a trailing separator.
QStringList DestinationTops(const PMassSourceFiles &files, const QString &destFolder, const QString &sep);

// What the matching asks about the folder that holds an entry.
class TDestFolderView {
public:
    virtual ~TDestFolderView() = default;
    // A file of that name is in the folder (local: letter case ignored; remote: exact).
    virtual bool FileExists(const QString &name) = 0;
    // Names of the folder's files that the wildcard pattern matches.
    virtual QStringList FileNamesMatching(const QString &pattern) = 0;
    // The access list of an entry; empty when none or unreadable (local only).
    virtual QString AccessList(const QString &fullPath) = 0;
};

struct TDestEntry {
    QString FullPath; // an empty remote folder: the folder itself
    QString Name;
    bool IsFile = true;
    qint64 Size = 0;
    quint32 Attr = 0;
    TDateTime ModifDate = 0;
};

struct TDestMatch {
    PMassSourceFiles *FilesList = nullptr;
    const QStringList *SourceACL = nullptr; // the source scan's access-list table
    TSyncRuleKinds Rules;
    QString DestRoot; // the destination folder with its trailing separator
    QStringList Tops;
    bool Remote = false;
    bool IsArchBitControl = false;
    bool NeedCopyNTFS = false;
    qint64 SearchStart = -1;
    qint64 DestFilesCount = 0;
    QStringList *ExtraFiles = nullptr;
};

// Matches one destination entry; true when it was counted as a destination file.
bool MatchDestinationEntry(TDestMatch &m, const TDestEntry &entry, TDestFolderView &folder);

// The version pattern of a name: "report.txt" -> "report (v???).txt".
QString VersionPattern(const QString &name);
