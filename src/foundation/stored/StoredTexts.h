#pragma once
#include <QList>
#include <QString>

// The stored text forms of a task's sources ("SourceData"), its storage
// places ("StoragePaths") and access parameters. The background service
// reads them too: line order, keys and CR LF line ends are binding.

enum ConnectionKind {
    ckLocal = 1, // local disk or network share
    ckFTP = 2,
    ckSFTP = 3,
    ckYandex = 4,
    ckWebDAV = 5,
    ckCloudMail = 6,
    ckSMTP = 9,
    ckShadowCopy = 10,
};

// Source object types.
enum ObjectKind { otFolder = 1, otFile = 2, otFolderLink = 3, otFileLink = 4 };

struct TFileFilters {
    QString Masks;
    QString ExcludedAttr;
    QString ExcludedObjects;
    QString Size;
    QString Date;
    bool IsEmptyFoldersEnabled = false;
};

struct TSourceData {
    QString Name; // not stored
    QString FullPath;
    quint8 ObjectType = otFolder;
    QString ObjectAccessParam;
    int DestPathLevel = 0;
    bool IsHidden = false;
    TFileFilters FF;
    QString FF_st;
    int ImageIndex = -1;        // not stored
    bool IsHasChildren = false; // not stored
};
using TMassSourceData = QList<TSourceData>;

struct TStoragePath {
    QString FullPath;
    quint8 TypePath = ckLocal;
    QString AccessParam;
    int Sort = 0;
};
using TMassStoragePath = QList<TStoragePath>;

// The connection kind of a source list: 1 unless its access parameter
// refers to a saved connection, then that row's kind, 0 when the row is gone.
int GetSourceData_Type(const QString &sourceData);
// Raises QKError on a malformed text (missing lines, numbers that are not).
void ParseSourceData(const QString &sourceData, QString &accessParam, TMassSourceData &objects, int &kind);
// Raises QKError when a value would break the text (a line break in it).
QString PackSourceData(int kind, const TMassSourceData &objects, const QString &accessParam);

// With expandPlaceholders the date placeholders of each path are expanded
// for now, then "[CONNECTED_DRIVE]" is replaced by connectedDrive when given.
void ParseStoragePaths(const QString &storagePaths, TMassStoragePath &places, bool expandPlaceholders = false,
                       const QString &connectedDrive = QString());
// index -1 writes every place; any other index appends that place to the text.
void PackStoragePaths(const TMassStoragePath &places, int indexToAdd, QString &storagePaths);

// "login=" + login + "#password=" + scrambled password. A login without a
// password is kept ("login=x#password="); a "#" in the login is refused.
QString PackAccessParam(const QString &login, const QString &password);
void ParseAccessParam(const QString &accessParam, QString &login, QString &password);
QString GetAccessParam_st(const QString &accessParam);
// True for "@" + id + ";".
bool IsConnectionReference(const QString &accessParam);
