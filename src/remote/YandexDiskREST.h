#pragma once
// The client of Yandex Disk (connection kind 4) through its REST interface
// with an OAuth token, on the program's HTTP client. Errors come back as
// texts, empty on success; only SetYandexSettings raises.
#include <QList>
#include <QString>

#include "foundation/net/HttpClient.h"
#include "foundation/stored/Records.h"
#include "foundation/text/DateTime.h"
#include "remote/RemoteClient.h"
#include "remote/RemoteProperties.h"

// Pauses between tries; tests shorten them.
struct YandexRetries {
    int pauseMs = 200;     // the fixed pause of the listing, properties, free space and delete
    int stepMs = 100;      // the growing pause (try × step) of folders and transfers
    int openPauseMs = 100; // between two attempts to open a file for an upload
};
YandexRetries &YandexRetrySettings();

// Files this large or larger are refused by the service.
constexpr qint64 kYandexMaxUploadSize = 53687091200LL; // 50 GiB
// Files larger than this whose extension the service treats specially go
// up under ".vvv" and are renamed afterwards.
constexpr qint64 kYandexVvvThreshold = 10240;

class TYDClient {
public:
    TYDClient();

    QString access_token;
    QList<TNetRec> Files;
    QString OriginalListingFiles; // raw JSON of the last successful listing

    void SetYandexSettings(const QString &YandexSettings);
    QString IsAccessibleYD();
    QString GetLoginByToken(QString &login);
    qint64 GetFreeDiskSpaceYD(QString &ErrorText);
    QString List(const QString &YDFolder, int &ResponseCode);
    void SaveListingToFile(const QString &Dir) const;
    bool YDObjectExists(const QString &YDFullPath, QString &ErrorText);
    // A folder gives Size -1.
    QString GetFileProperties(const QString &YDFile, qint64 &Size, TDateTime &ModifDate, int &ResponseCode);
    QString GetFileSize(const QString &YDFile, qint64 &Size);
    QString GetModifiedDate(const QString &YDFile, TDateTime &ModifDate);
    // ResponseCode 409: the folder is there already.
    QString CreateFolder(const QString &YDFolderPath, int &ResponseCode);
    QString ForceFolder(const QString &YDFolderPath, int &ResponseCode);
    // ResponseCode 404 with a text: the object is gone already.
    QString Delete(const QString &YDObjectpath, bool IsPermanently, int &ResponseCode);
    QString RenameFile(const QString &PathOld, const QString &PathNew);
    QString DownloadYD(const QString &RemoteFilePath, const QString &LocalFilePath, const TProgressEvent &ProgressProc,
                       int MaxAttempts);
    QString UploadYD(const QString &LocalFilePath, const QString &RemoteFilePath, const TProgressEvent &ProgressProc,
                     int MaxAttempts);
    // The owner's cancel flag: a request ends soon after it is set.
    void SetCancel(const std::atomic<bool> *cancel) { http_.Cancel = cancel; }

private:
    TPropertiesCall propertiesOf(const QString &path);
    // A request of the REST interface with the token; the error text.
    QString api(const QByteArray &method, const QString &pathAndQuery, THttpResponse &response);
    // A transfer to or from a link: a fresh connection, no Authorization.
    QString link(const QByteArray &method, const QString &url, THttpResponse &response, QIODevice *upload,
                 QIODevice *download, const TProgressEvent &progress, TWorkMode mode);
    THttpClient http_;
};

// "disk:" + path in form encoding.
QString YandexPathParam(const QString &path);
// The name a file goes up under: ".vvv" in place of the extensions the
// service treats specially, for files above the threshold.
QString YandexUploadName(const QString &remotePath, qint64 size);
