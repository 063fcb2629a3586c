#pragma once
#include <QString>
#include <QStringList>

// The text rewrites of the upgrade steps: old source lists, destination
// lists, column layouts, command settings, synchronisation rules, run
// conditions and quota strings taken to the forms of the next version.
// Pure text work; the steps read and write the columns.

// 1.6 and 1.8: line inserted after every source-list line that holds
// "objectType". A blank list stays as it is.
QString InsertAfterObjectTypeLines(const QString &sourceData, const QString &line);

// 2.0: "list:w0;w1;..." lines become "list:width=w0;pos=0;vis=1#...".
QString RepackColumnWidths(const QString &widths);
// The column layouts without the first line whose list name (the part
// before ":") is listName.
QString RemoveColumnLayout(const QString &widths, const QString &listName);

// 2.1: the run-result text cut to records of nine lines (the fourth of every
// ten dropped; a "-----" line before a record stays; a short rest goes).
QString CutSynchResult(const QString &text);

// 4.0.0.0: the command settings of before as one key=value string. number
// is 1 (run before the copy) or 2 (after it).
struct TOldCommand {
    QString commandLine;
    QString windowStates; // e.g. "1=HIDE#2=MINIMIZED"
    QString limit;
    QString pause;
    QString breakIfNoExecute; // first command only
};
QString PackOldCommand(int number, const TOldCommand &c);

// 4.2.0.0: ";" between excluded objects becomes "|".
QString ExcludedObjectsWithBars(const QString &sourceData);

// 5.0 -> 6.0: "NeedCreateUNCPrefix=" lines become "DestPathLevel=" lines,
// "NeedCreateThisFolder" lines go.
QString ConvertSourceData_50(const QString &sourceData, bool needStorePath);
// 6.0 -> 6.1: per object eleven lines of the "FullPath=" form.
QString ConvertSourceData_60_to_61(const QString &sourceData);
// 6.6 -> 7.0: "FF.IsEmptyFoldersEnabled=" before every "IsHidden=".
QString ConvertSourceData_66_to_70(const QString &sourceData);

// 6.5 -> 6.6: a destination list of triples "fullpath=", "TypePath=",
// "accessParam=". Every place is found, also after a stray line.
struct TOldStoragePlace {
    QString fullPath;
    int typePath = 1;
    QString accessParam;
};
// strayLines: numbers (from 0) of the lines that belong to no place.
QList<TOldStoragePlace> ParseOldStoragePaths(const QString &storagePaths, QList<int> &strayLines);
QString PackStoragePairs(const QList<TOldStoragePlace> &places);
// 6.5 -> 6.6: every "key=@" + oldId reference not followed by a digit
// becomes "AccessParam=@" + newId + ";". ids maps old to new; each reference
// is rewritten once.
QString RepointReferences(const QString &text, const QString &key, const QHash<int, int> &ids);

// 6.4 / 6.5: "#Alg=3" right after the leading "DeleteOldBackups=" item.
QString QuotaWithAlg(const QString &quota);

// 6.7: the run-condition JSON from the old columns.
struct TOldConditions {
    QString isCondFileFolder, condObjType, condPath, condExists;
    QString isCondHost, host, pingSettings;
    QString isCondApp, app, runningType;
};
QString ConditionsJSON(const TOldConditions &c);

// 7.0: the "|"-separated rules text as JSON. Raises QKError when Delete or
// SyncCountMax is not a number.
QString SyncRulesJSON(const QString &rules);

// 6.3: the archive settings JSON of a ZIP task from the old columns.
struct TOldZipSettings {
    QString compressionLevel, password, encryptMethod, split, volumeSize, doNotCompressTypes, checkIntegrity;
};
QString ZipSettingsJSON(const TOldZipSettings &z);
