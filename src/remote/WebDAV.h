#pragma once
// The client of WebDAV servers (connection kind 5) and of Cloud Mail (kind 6,
// a WebDAV service) over HTTPS, on the program's HTTP client: one new
// connection per request. Errors come back as texts, empty on success;
// only SetWebDAVSettings raises.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include "foundation/net/HttpClient.h"
#include "foundation/stored/Records.h"
#include "foundation/text/DateTime.h"
#include "remote/RemoteClient.h"
#include "remote/RemoteProperties.h"

// The pauses between tries; tests shorten them.
struct WebDAVRetries {
    int pauseMs = 200;         // between two tries of a request
    int openPauseMs = 100;     // between two attempts to open a file for an upload
    int requestTries = 3;      // tries of the requests other than transfers
};
WebDAVRetries &WebDAVRetrySettings();

// A listing's reply longer than this is refused; tests lower it.
qint64 &WebDAVListingLimit();

class TWebDAVClient {
public:
    TWebDAVClient();

    QString ConnectionSettings; // the resolved access string
    QString AccessString;       // the value of the Authorization header
    QString Address;
    int Port = 443;
    QList<TNetRec> Files;          // entries of the last listing
    // Raw XML of the last successful listing, as the server sent it (UTF-8):
    // a large listing is converted only when it is dumped.
    QByteArray OriginalListingFiles;

    // An access string or an "@" reference. A Port or Timeout that is no
    // integer raises EConversionFailed.
    void SetWebDAVSettings(const QString &Settings);
    // A connection with the TLS handshake, no request: empty when it was made.
    QString IsAccessibleWebDAV();
    // The body may not pass KnownSize (the size the caller's listing or
    // files list gives); without one (-1) the size of the client's last
    // listing, or else of the file's properties, asked first.
    QString DownloadWebDAV(const QString &RemoteFilePath, const QString &LocalFilePath,
                           const TProgressEvent &ProgressProc, int MaxAttempts, qint64 KnownSize = -1);
    QString UploadWebDAV(const QString &LocalFilePath, const QString &RemoteFilePath,
                         const TProgressEvent &ProgressProc, int MaxAttempts);
    // Bytes free at the server (its quota), -1 on failure.
    qint64 GetFreeDiskSpaceWebDAV(QString &ErrorText);
    QString RenameFile(const QString &PathOld, const QString &PathNew);
    bool WebDAVObjectExists(const QString &fullpath, QString &ErrorText);
    // A folder gives Size -1 and ModifDate 0.
    QString GetFileProperties(const QString &WebDAVFile, qint64 &Size, TDateTime &ModifDate, int &ResponseCode);
    QString GetFileSize(const QString &WebDAVFile, qint64 &Size);
    QString GetModifiedDate(const QString &WebDAVFile, TDateTime &ModifDate);
    QString SetModifiedDate(const QString &WebDAVFile, TDateTime NewModifDate);
    // A redirect to another server is not followed by the requests that
    // send or change data (PUT, MKCOL, MOVE, COPY, DELETE): they fail
    // naming its Location.
    // ResponseCode 405: the folder is there already.
    QString CreateFolder(const QString &WebDAVFolder, int &ResponseCode);
    QString ForceFolder(const QString &WebDAVFolderPath, int &ResponseCode);
    QString ZeroingFile_CloudMail(const QString &WebDAVFile, int &ResponseCode);
    QString ZeroingFolder_CloudMail(const QString &WebDAVFolder, const bool &DelCancelled);
    // A missing object counts as deleted. On Cloud Mail a file is first
    // overwritten with zero bytes.
    QString Delete(const QString &WebDAVObject, bool IsCloudMail, bool IsFile, int &ResponseCode);
    // Entries are the hrefs directly below the folder on this server, each
    // name once; others are dropped with a trace line.
    QString List(const QString &WebDAVFolder, int &ResponseCode);
    void SaveListingToFile(const QString &Dir) const;

    // The URL of a server path: each segment percent-encoded but for the
    // unreserved characters.
    QString UrlOf(const QString &path) const;
    // The owner's cancel flag: a request ends soon after it is set.
    void SetCancel(const std::atomic<bool> *cancel) { http_.Cancel = cancel; }

private:
    TPropertiesCall propertiesOf(const QString &path);
    QString request(const QByteArray &method, const QString &url, THttpResponse &response,
                    const QByteArray &body = QByteArray(), const THttpHeaders &extra = {}, bool transfer = false,
                    QIODevice *upload = nullptr, QIODevice *download = nullptr, qint64 bodyLimit = -1);
    // An href of the listing directly in the folder (a decoded path without
    // its trailing "/") on the server of the listing's URL.
    static bool listedHere(const QString &href, const QUrl &server, const QString &folder);
    // The size the last listing gave for a file, -1 when it did not list it.
    qint64 listedSize(const QString &path) const;
    THttpClient http_;
    QString lastStatusLine_;
    QString listedFolder_; // the folder of Files, without its trailing "/"
};

// "Wed, 09 Jun 2021 10:18:14" read by position, unconverted; a text that
// does not fit gives the current local time.
TDateTime RFC1123ToDateTime(const QString &Value);
// "Wed, 09 Jun 2021 10:18:14", unconverted.
QString DateTimeToRFC1123(TDateTime Value);
