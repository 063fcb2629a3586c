/*
 * Works with files and folders on Yandex Disk over its REST API. Metadata requests go through api,
 * which sends the token; a download or upload first asks the API for an "href" and then moves the
 * bytes through link, which does not. Failures come back as text, empty on success, or through an
 * ErrorText argument. All requests of a client share http_, whose headers are replaced before each
 * one, so calls on one client must not overlap. Retries wait in the calling thread, and a 401 is
 * not retried but answered with advice about the token.
 */
#include "remote/YandexDiskREST.h"

#include "catalogue/stores/Params.h"
#include "foundation/diagnostics/Diagnostics.h"
#include "foundation/diagnostics/TraceLog.h"
#include "foundation/files/FileSize.h"
#include "foundation/net/HttpForms.h"
#include "foundation/net/NetSettings.h"
#include "foundation/text/KeyValue.h"
#include "foundation/text/MessageFormat.h"
#include "foundation/text/Scramble.h"
#include "foundation/text/SizeText.h"
#include "foundation/text/Translate.h"
#include "foundation/stored/StoredTexts.h"
#include "platform/DriveTable.h"
#include "remote/HttpTransfer.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <cmath>

// One object serves the whole process. It is returned by reference, so a changed pause applies to
// the waits that follow in every client.
YandexRetries &YandexRetrySettings()
{
    static YandexRetries settings;
    return settings;
}

namespace {

QString ydOneLine(const QString &text) { return OneLineError(text, QStringLiteral(". ")); }

// A request's error: a refusal (400 and above) is the server's status line, quoted.
QString ydRequestError(const QString &error, const THttpResponse &r)
{
    return ydOneLine(r.StatusCode >= 400 ? ServerQuote(error) : error);
}

// Blocks the calling thread, so a retry loop holds up its caller for the whole pause.
void ydSleep(int ms) { QThread::msleep(ms); }

QString ydAdvice(const QString &error) { return AddTipToRefreshToken(ckYandex, error); }

// The reply's body as errors and traces quote it.
QString ydBody(const THttpResponse &r) { return ServerQuote(r.Body); }

// A size of the reply: a whole number in 0..2^63-1; a larger double would
// not convert to qint64 at all.
bool ydSize(const QJsonValue &value, qint64 &size)
{
    // A value that is no number becomes -1 and fails. The upper bound is 2^63 itself because a
    // double cannot hold 2^63-1; the floor test refuses fractions such as 1.5.
    const double d = value.toDouble(-1);
    if (!value.isDouble() || !(d >= 0) || d >= 9223372036854775808.0 || d != std::floor(d))
        return false;
    // Read again as an integer, since a double is exact only up to 2^53: 2^53+1 would come back as
    // 2^53. The double serves for the range tests and as a fallback.
    size = value.toInteger(qint64(d));
    return size >= 0;
}

QString ydSizeError(const QString &node, const QString &name = QString())
{
    return QStringLiteral("Node \"%1\"").arg(node) +
           (name.isEmpty() ? QString() : QStringLiteral(" of \"%1\"").arg(ServerQuote(name))) +
           QStringLiteral(" is not a size in 0..2^63-1");
}

// With no parameters present the proxy settings are empty and GetParam is not asked. The stored
// value is scrambled, hence the decoding.
QString ydProxySettings()
{
    if (MassParams().isEmpty())
        return QString();
    return DecryptLightQK(GetParam(QStringLiteral("HTTPproxySettings"), QString()));
}

// Valid JSON that is not an object, such as an array, is refused too. On false the caller's object
// is left as it was.
bool ydParseObject(const THttpResponse &r, QJsonObject &object)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(r.Body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return false;
    object = document.object();
    return true;
}

// The offset in the text is honoured before the conversion: 10:00:00+00:00 becomes 13:00 on a PC
// set to UTC+3.
TDateTime ydLocalTime(const QString &iso)
{
    return FromQDateTime(QDateTime::fromString(iso, Qt::ISODateWithMs).toLocalTime());
}

QString ydTransferText(const QString &remotePath)
{
    return Format(Tr(QStringLiteral("[637]Ошибка передачи файла \"%s\" между локальным диском ПК и Яндекс.Диском")),
                  remotePath);
}

// YandexUploadName looks up the lower-cased text from the last dot on, so an entry needs its
// leading dot and lower case to match.
const QStringList kVvvExtensions = {
    QStringLiteral(".rar"), QStringLiteral(".7z"),  QStringLiteral(".zip"),  QStringLiteral(".arj"),
    QStringLiteral(".tar"), QStringLiteral(".gz"),  QStringLiteral(".tar.gz"), QStringLiteral(".gzip"),
    QStringLiteral(".ace"), QStringLiteral(".arc"), QStringLiteral(".ha"),   QStringLiteral(".dat"),
    QStringLiteral(".exe"), QStringLiteral(".mp4"), QStringLiteral(".avi"),  QStringLiteral(".lgd"),
    QStringLiteral(".1cd"), QStringLiteral(".cfl"), QStringLiteral(".bak"),  QStringLiteral(".tib"),
    QStringLiteral(".pdf"), QStringLiteral(".mov"), QStringLiteral(".mkv"),  QStringLiteral(".mpg"),
    QStringLiteral(".mts"), QStringLiteral(".hevc"), QStringLiteral(".rpp-bak"), QStringLiteral(".wav"),
    QStringLiteral(".rpp"), QStringLiteral(".gtp"), QStringLiteral(".bin"),  QStringLiteral(".sql"),
    QStringLiteral(".pkg"), QStringLiteral(".dt")};

} // namespace

// Builds a query value from the UTF-8 bytes of the path: "/a b" becomes "disk%3A%2Fa+b", and a
// Cyrillic letter becomes two escapes, one for each byte. A real "+" in a name is written as %2B,
// which keeps it apart from a space.
QString YandexPathParam(const QString &path)
{
    const QByteArray utf8 = (QStringLiteral("disk:") + path).toUtf8();
    QString out;
    for (const char c : utf8) {
        // isalnum is undefined for negative values, and a plain char above 0x7F may be negative.
        const uchar b = uchar(c);
        if (std::isalnum(b) || QByteArrayView("!$'()*-.@_").contains(c))
            out += QLatin1Char(c);
        else if (c == ' ')
            out += QLatin1Char('+');
        else
            out += QLatin1Char('%') + QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')).toUpper();
    }
    return out;
}

// Chooses the name a file is uploaded under. Above the threshold "/a/film.MP4" becomes
// "/a/film.vvv"; at exactly the threshold, or with an extension not in the list, the name stays.
// UploadYD compares the result with the wanted path to know whether it must rename afterwards.
QString YandexUploadName(const QString &remotePath, qint64 size)
{
    const qsizetype slash = remotePath.lastIndexOf(QLatin1Char('/'));
    // A dot before the last slash belongs to a folder, as in "/a.b/file", and is no extension.
    // With neither character present both are -1 and the name is returned as it is.
    const qsizetype dot = remotePath.lastIndexOf(QLatin1Char('.'));
    if (size <= kYandexVvvThreshold || dot <= slash)
        return remotePath;
    if (!kVvvExtensions.contains(remotePath.mid(dot).toLower()))
        return remotePath;
    return remotePath.left(dot) + QStringLiteral(".vvv");
}

// The proxy is read once, here: a client made before the setting changes keeps the earlier one.
TYDClient::TYDClient() { SetHTTPparams(http_, ydProxySettings()); }

// Must run before any request that needs the token, as api and RenameFile build their header from
// access_token each time. If GetVal throws, the earlier token is still in place when the error is
// raised.
void TYDClient::SetYandexSettings(const QString &YandexSettings)
{
    const QString access = ResolveAccessString(YandexSettings);
    try {
        access_token = GetVal(access, QStringLiteral("access_token"));
    } catch (const std::exception &e) {
        RaiseApplyError(QStringLiteral("SetYandexSettings(1)"), QStringLiteral("YandexSettings"), access,
                        QString::fromUtf8(e.what()));
    }
}

// Sends one authorised request without a body and returns its error text, while the response is
// filled for the caller. Callers look at both: the status code decides about advice and retries,
// the text about success.
QString TYDClient::api(const QByteArray &method, const QString &pathAndQuery, THttpResponse &response)
{
    // A metadata request must not move the progress display of a file transfer.
    DetachProgress(http_);
    http_.RequestHeaders = {{"Authorization", "OAuth " + access_token.toUtf8()}, {"Accept", "*/*"}};
    const QByteArray contentType = method == "PUT" ? QByteArray("application/json") : QByteArray();
    const QString error = http_.Request(method, QStringLiteral("https://") + YandexDiskEndpoint() + pathAndQuery, {},
                                        contentType, response);
    return ydRequestError(error, response);
}

QString TYDClient::link(const QByteArray &method, const QString &url, THttpResponse &response, QIODevice *upload,
                        QIODevice *download, const TProgressEvent &progress, TWorkMode mode)
{
    // The link carries its own grant: the token stays with the REST host.
    http_.RequestHeaders.clear();
    // Progress is attached for this one request and taken off right after it, whatever the
    // outcome, so the callback is not called by later requests.
    AttachProgress(http_, progress, mode);
    const QString error = http_.Request(method, url, {}, {}, response, upload, download);
    DetachProgress(http_);
    return ydRequestError(error, response);
}

// Tests only that the host answers: no token is sent, so a bad token goes unnoticed here. Any
// status but 200 is returned as the server's status line; without a status the connection error
// itself is the answer.
QString TYDClient::IsAccessibleYD()
{
    THttpResponse response;
    http_.RequestHeaders.clear();
    const QString error = http_.Request("HEAD", QStringLiteral("https://") + YandexDiskEndpoint(), {}, {}, response);
    if (response.StatusCode == 200)
        return QString();
    if (response.StatusCode > 0)
        return ServerQuote(response.StatusLine);
    return OneLineError(error, QStringLiteral(" ")).trimmed();
}

QString TYDClient::GetLoginByToken(QString &login)
{
    THttpResponse response;
    const QString error = api("GET", QStringLiteral("/v1/disk/"), response);
    if (response.StatusCode == 401)
        return ydAdvice(error);
    // Covers a request error as well as a reply that has no error but is not 200. The body goes to
    // the trace only, which keeps the returned message short.
    if (!error.isEmpty() || response.StatusCode != 200) {
        const QString text = QStringLiteral("GetLoginByToken, ") + ResponseCodeText(response.StatusCode) +
                             ResponseTextPart(response.StatusLine) + QStringLiteral(", ErrorText=") + error;
        TraceLog(text);
        TraceLog(QStringLiteral("ReturnText=\"") + ydBody(response) + QLatin1Char('"'));
        return text;
    }
    QJsonObject object;
    if (!ydParseObject(response, object))
        return QStringLiteral("GetLoginByToken: JSON parse error, ReturnText=") + ydBody(response);
    if (!object.contains(QLatin1String("user")))
        return QStringLiteral("Node \"user\" not found, ReturnText=") + ydBody(response);
    const QJsonObject user = object.value(QLatin1String("user")).toObject();
    if (!user.contains(QLatin1String("login")))
        return QStringLiteral("Node \"login\" not found, ReturnText=") + ydBody(response);
    // login is written on this path only; after a failure the caller's value is unchanged.
    login = user.value(QLatin1String("login")).toString();
    return QString();
}

// Returns the free bytes, or -1 with ErrorText set. A failed request is tried up to three times; a
// reply that arrives but cannot be used is not asked for again and drops to the final return.
qint64 TYDClient::GetFreeDiskSpaceYD(QString &ErrorText)
{
    for (int attempt = 1;; ++attempt) {
        ErrorText.clear();
        THttpResponse response;
        const QString error = api("GET", QStringLiteral("/v1/disk/"), response);
        if (response.StatusCode == 401) {
            ErrorText = ydAdvice(error);
            return -1;
        }
        if (!error.isEmpty()) {
            if (attempt < 3) {
                ydSleep(YandexRetrySettings().pauseMs);
                continue;
            }
            ErrorText = QStringLiteral("GetFreeDiskSpaceYD, ") + ResponseCodeText(response.StatusCode) +
                        ResponseTextPart(response.StatusLine) + QStringLiteral(", ErrorText=") + error;
            return -1;
        }
        QJsonObject object;
        if (!ydParseObject(response, object))
            ErrorText = QStringLiteral("GetFreeDiskSpace: JSON parse error, ReturnText=") + ydBody(response);
        else if (!object.contains(QLatin1String("total_space")))
            ErrorText = QStringLiteral("Node \"total_space\" not found, ReturnText=") + ydBody(response);
        else if (!object.contains(QLatin1String("used_space")))
            ErrorText = QStringLiteral("Node \"used_space\" not found, ReturnText=") + ydBody(response);
        else {
            // Both sizes are validated before the subtraction, so it cannot overflow. With total
            // 100 and used 120 the result is 0, not -20, which also keeps -1 free to mean an
            // error.
            qint64 total = 0, used = 0;
            if (!ydSize(object.value(QLatin1String("total_space")), total))
                ErrorText = ydSizeError(QStringLiteral("total_space"));
            else if (!ydSize(object.value(QLatin1String("used_space")), used))
                ErrorText = ydSizeError(QStringLiteral("used_space"));
            else
                return std::max<qint64>(total - used, 0); // over the quota: no room
        }
        return -1;
    }
}

// Reads one folder into Files. Any error but 401 is tried again, a missing folder included, with
// pauses of one and then two times pauseMs before the third and last try.
QString TYDClient::List(const QString &YDFolder, int &ResponseCode)
{
    THttpResponse response;
    QString error;
    for (int attempt = 1;; ++attempt) {
        // Cleared before each try, so a failed listing cannot leave the entries of an earlier
        // folder behind.
        ResponseCode = 0;
        Files.clear();
        OriginalListingFiles.clear();
        // The folder is asked for in a single request with a very high limit; there is no loop for
        // further pages.
        error = api("GET", QStringLiteral("/v1/disk/resources?path=") + YandexPathParam(YDFolder) +
                               QStringLiteral("&offset=0&limit=10000000&sort=name"),
                    response);
        ResponseCode = response.StatusCode;
        if (ResponseCode == 401)
            return ydAdvice(error);
        if (error.isEmpty())
            break;
        if (attempt >= 3)
            return error;
        ydSleep(YandexRetrySettings().pauseMs * attempt);
    }
    QJsonObject object;
    if (!ydParseObject(response, object))
        return QStringLiteral("LIST: JSON parse error, ReturnText=") + ydBody(response);
    // Kept as soon as the reply parses as an object, before its nodes are checked, so
    // SaveListingToFile can also dump a listing that is refused below.
    OriginalListingFiles = QString::fromUtf8(response.Body);
    if (!object.contains(QLatin1String("_embedded")))
        return QStringLiteral("Node \"_embedded\" not found");
    const QJsonObject embedded = object.value(QLatin1String("_embedded")).toObject();
    // An empty array is an empty folder and succeeds; a missing or different "items" is an error,
    // so the two are not confused.
    if (!embedded.value(QLatin1String("items")).isArray())
        return QStringLiteral("Node \"items\" not found");
    for (const QJsonValue &value : embedded.value(QLatin1String("items")).toArray()) {
        const QJsonObject item = value.toObject();
        TNetRec entry;
        entry.Objectname = item.value(QLatin1String("name")).toString();
        const QString type = item.value(QLatin1String("type")).toString();
        // 1 is a folder, 2 a file, 0 anything else. Only files have their size read, so an entry
        // without one does not fail the listing unless it is a file.
        entry.ObjectType = type == QLatin1String("dir") ? 1 : type == QLatin1String("file") ? 2 : 0;
        // One unreadable size discards the whole listing: entries gathered so far would otherwise
        // look like the complete folder.
        if (entry.ObjectType == 2 && !ydSize(item.value(QLatin1String("size")), entry.Size)) {
            Files.clear();
            return ydSizeError(QStringLiteral("size"), entry.Objectname);
        }
        entry.Modified_date = ydLocalTime(item.value(QLatin1String("modified")).toString());
        Files << entry;
    }
    DropDotEntries(Files);
    return QString();
}

// Writes the reply kept by the last List call, so List has to come first; if that call got no
// usable JSON object, the text is empty.
void TYDClient::SaveListingToFile(const QString &Dir) const
{
    WriteListingDump(HTTPListingDumpLines(Dir, OriginalListingFiles));
}

// Reads type, size and date in one request. The outputs are reset on every try, and Size stays -1
// for a folder even on success, so a caller must not take -1 alone as a failure.
QString TYDClient::GetFileProperties(const QString &YDFile, qint64 &Size, TDateTime &ModifDate, int &ResponseCode)
{
    THttpResponse response;
    for (int attempt = 1;; ++attempt) {
        Size = -1;
        ModifDate = 0;
        ResponseCode = 0;
        const QString error = api("GET",
                                  QStringLiteral("/v1/disk/resources?path=") + YandexPathParam(YDFile) +
                                      QStringLiteral("&fields=type,size,modified"),
                                  response);
        ResponseCode = response.StatusCode;
        if (ResponseCode == 401)
            return ydAdvice(error);
        if (error.isEmpty())
            break;
        // 404 is a definite answer, not a passing fault, so asking whether an object exists does
        // not cost the pauses. Other errors get three tries.
        if (ResponseCode == 404 || attempt >= 3)
            return error;
        ydSleep(YandexRetrySettings().pauseMs);
    }
    if (ResponseCode != 200)
        return ResponseCodeText(ResponseCode) + ResponseTextPart(response.StatusLine);
    QJsonObject object;
    if (!ydParseObject(response, object))
        return QStringLiteral("JSON parse error");
    if (!object.contains(QLatin1String("type")))
        return QStringLiteral("Node \"type\" not found");
    // The date is required for folders as well as files; only the size depends on the type.
    if (!object.contains(QLatin1String("modified")))
        return QStringLiteral("Node \"modified\" not found");
    ModifDate = ydLocalTime(object.value(QLatin1String("modified")).toString());
    if (object.value(QLatin1String("type")).toString() == QLatin1String("file")) {
        if (!object.contains(QLatin1String("size")))
            return QStringLiteral("Node \"size\" not found");
        if (!ydSize(object.value(QLatin1String("size")), Size)) {
            Size = -1;
            return ydSizeError(QStringLiteral("size"));
        }
    }
    return QString();
}

QString TYDClient::GetFileSize(const QString &YDFile, qint64 &Size)
{
    return SizeByProperties(propertiesOf(YDFile), Size);
}

QString TYDClient::GetModifiedDate(const QString &YDFile, TDateTime &ModifDate)
{
    return DateByProperties(propertiesOf(YDFile), ModifDate);
}

bool TYDClient::YDObjectExists(const QString &YDFullPath, QString &ErrorText)
{
    return ExistsByProperties(propertiesOf(YDFullPath), ErrorText);
}

// Nothing is requested here: the request is made when the returned function is called. It holds a
// copy of the path but only a pointer to this client, so it must not outlive the client.
// GetFileSize, GetModifiedDate and YDObjectExists all use it, and so share the retries and checks
// of GetFileProperties.
TPropertiesCall TYDClient::propertiesOf(const QString &path)
{
    return [this, path](qint64 &size, TDateTime &date, int &code) { return GetFileProperties(path, size, date, code); };
}

QString TYDClient::CreateFolder(const QString &YDFolderPath, int &ResponseCode)
{
    // The root always exists, so it is reported as created without a request.
    if (YDFolderPath == QLatin1String("/")) {
        ResponseCode = 201;
        return QString();
    }
    // "/a/b/" and "/a/b" name the same folder; the request uses the form without the slash.
    const QString path =
        YDFolderPath.endsWith(QLatin1Char('/')) ? YDFolderPath.chopped(1) : YDFolderPath;
    constexpr int kTries = 6;
    for (int attempt = 1;; ++attempt) {
        THttpResponse response;
        const QString error = api("PUT", QStringLiteral("/v1/disk/resources?path=") + YandexPathParam(path), response);
        ResponseCode = response.StatusCode;
        if (ResponseCode == 201) {
            if (attempt > 1)
                TraceLog(QStringLiteral("TYDClient.CreateFolder: YDFolderPath=\"%1\", attempt=%2 - OK").arg(path).arg(attempt));
            return QString();
        }
        if (ResponseCode == 401)
            return ydAdvice(error);
        // A conflict will not change by waiting, so it is returned at once. ForceFolder reads the
        // code and goes on past it.
        if (ResponseCode == 409)
            return ServerQuote(response.StatusLine);
        if (attempt >= kTries) {
            // A failure without a reply keeps its own text.
            QString text = response.StatusLine.isEmpty() ? error : ServerQuote(response.StatusLine);
            if (!response.Body.isEmpty())
                text += QStringLiteral(", Return_st=") + ydBody(response);
            return text;
        }
        // The wait grows with each try: 1, 2, 3, 4 and 5 times stepMs, so six failed tries wait 15
        // times stepMs in total.
        ydSleep(YandexRetrySettings().stepMs * attempt);
    }
}

// Creates a path level by level from the top, since a folder needs its parent: "/a/b/c" asks for
// "/a", "/a/b" and "/a/b/c". Empty parts are skipped, so "/" makes no request and succeeds.
QString TYDClient::ForceFolder(const QString &YDFolderPath, int &ResponseCode)
{
    ResponseCode = 0;
    const QString path = YDFolderPath.endsWith(QLatin1Char('/')) ? YDFolderPath.chopped(1) : YDFolderPath;
    QString level;
    for (const QString &part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        level += QLatin1Char('/') + part;
        int code = 0;
        const QString error = CreateFolder(level, code);
        // 409 is what an already present level gives, so it counts as done. Any other code stops
        // the walk and is passed to the caller; the levels made so far remain.
        if (code != 201 && code != 409) {
            ResponseCode = code;
            return error;
        }
    }
    // Success is reported as 0, not as the 201 or 409 of the last level.
    ResponseCode = 0;
    return QString();
}

// With IsPermanently false the object goes to the trash of the disk. Success is 204, or 202 when
// the server has accepted the deletion but not finished it.
QString TYDClient::Delete(const QString &YDObjectpath, bool IsPermanently, int &ResponseCode)
{
    THttpResponse response;
    QString error;
    for (int attempt = 1; attempt <= 3; ++attempt) {
        error = OneLineError(api("DELETE",
                                 QStringLiteral("/v1/disk/resources?path=") + YandexPathParam(YDObjectpath) +
                                     QStringLiteral("&force_async=false&permanently=") +
                                     (IsPermanently ? QStringLiteral("true") : QStringLiteral("false")),
                                 response),
                             QStringLiteral(" "))
                    .trimmed();
        ResponseCode = response.StatusCode;
        // Neither a refused token nor a missing object changes by repeating. A 404 still ends as
        // an error below; a caller that accepts a missing object checks ResponseCode.
        if (error.isEmpty() || ResponseCode == 401 || ResponseCode == 404)
            break;
        if (attempt < 3)
            ydSleep(YandexRetrySettings().pauseMs);
    }
    if (ResponseCode == 401)
        return ydAdvice(error);
    if (ResponseCode != 202 && ResponseCode != 204)
        return response.StatusLine.isEmpty() ? error : ServerQuote(response.StatusLine);
    return QString();
}

// Moves a file, replacing one already at PathNew. It posts a form and so bypasses api, which is
// why it sets the token header and detaches progress itself. Only 201 counts as success.
QString TYDClient::RenameFile(const QString &PathOld, const QString &PathNew)
{
    THttpResponse response;
    http_.RequestHeaders = {{"Authorization", "OAuth " + access_token.toUtf8()}, {"Accept", "*/*"}};
    DetachProgress(http_);
    // One try of a form post with an empty form.
    const QString error = ydOneLine(http_.Post(QStringLiteral("https://") + YandexDiskEndpoint() +
                                                   QStringLiteral("/v1/disk/resources/move?from=") +
                                                   YandexPathParam(PathOld) + QStringLiteral("&path=") +
                                                   YandexPathParam(PathNew) + QStringLiteral("&overwrite=true"),
                                               UrlEncodedForm({}), "application/x-www-form-urlencoded", response));
    if (response.StatusCode == 201)
        return QString();
    QString text = ResponseCodeText(response.StatusCode) + QStringLiteral(", ") + ServerQuote(response.StatusLine) +
                   QStringLiteral(", ErrorText: ") + error;
    if (response.StatusCode == 401)
        text = ydAdvice(text);
    return text;
}

// Works in two stages: the link is asked for with up to MaxAttempts tries, then the bytes are
// fetched from it once. A transfer that breaks off is not resumed or repeated here.
QString TYDClient::DownloadYD(const QString &RemoteFilePath, const QString &LocalFilePath,
                              const TProgressEvent &ProgressProc, int MaxAttempts)
{
    THttpResponse response;
    QString error;
    for (int attempt = 1;; ++attempt) {
        error = api("GET",
                    QStringLiteral("/v1/disk/resources/download?path=") + YandexPathParam(RemoteFilePath) +
                        QStringLiteral("&fields=name,_embedded.items.path"),
                    response);
        // Only a missing reply (code 0) or a server error from 500 up is worth another try; a 4xx
        // answer is final. With MaxAttempts 3 the waits are one and two times stepMs, and with 1
        // there is none.
        const bool again = !error.isEmpty() && (response.StatusCode == 0 || response.StatusCode >= 500);
        if (!again || attempt >= MaxAttempts)
            break;
        ydSleep(YandexRetrySettings().stepMs * attempt);
    }
    if (response.StatusCode == 401)
        return ydAdvice(error);
    const QString noLink = Format(QStringLiteral("Unable to get link \"href\" to download the file \"%s\"."), RemoteFilePath);
    if (response.StatusCode != 200)
        return noLink + QStringLiteral(", ") + ResponseCodeText(response.StatusCode) + QStringLiteral(", ") + error;
    QJsonObject object;
    if (!ydParseObject(response, object))
        return QStringLiteral("DownloadYD: JSON parse error, ReturnText=") + ydBody(response);
    if (!object.contains(QLatin1String("href")))
        return QStringLiteral("Node \"href\" not found");
    const QString href = object.value(QLatin1String("href")).toString();
    // noLink ends in a full stop, which is cut off before the sentence goes on.
    if (href.isEmpty())
        return noLink.chopped(1) + QStringLiteral(". The field \"href\" is empty.");

    // The new file takes the place of an earlier one only when complete.
    TDownloadFile file(platform::ToHostPath(LocalFilePath));
    const QString createError = file.Create();
    if (!createError.isEmpty())
        return CannotCreateFileText(LocalFilePath, file.ErrorCode(), createError);
    THttpResponse transfer;
    QString result = link("GET", href, transfer, nullptr, &file, ProgressProc, wmRead);
    // Both tests are needed: a transfer can break off after a 200 status was received. Abort gives
    // up the partial file, so it never reaches Commit.
    if (transfer.StatusCode != 200 || !result.isEmpty()) {
        file.Abort();
        if (!result.isEmpty())
            result += QStringLiteral(", ");
        return result + ydTransferText(RemoteFilePath) + QStringLiteral(", ") + ResponseCodeText(transfer.StatusCode) +
               QStringLiteral(", ") + ServerQuote(transfer.StatusLine);
    }
    // The transfer can be complete and the local save still fail, so this has an error text of its
    // own.
    const QString commitError = file.Commit();
    if (!commitError.isEmpty())
        return Format(QStringLiteral("Unable to save the file \"%s\" on the local disk"), LocalFilePath) +
               QStringLiteral(", ") + commitError;
    return QString();
}

// Asks for an upload link, sends the file to it and, if it went up under another name, renames it.
// Only getting the link is repeated: once there is a link, each path returns or leaves the loop,
// so the bytes are sent at most once.
QString TYDClient::UploadYD(const QString &LocalFilePath, const QString &RemoteFilePath,
                            const TProgressEvent &ProgressProc, int MaxAttempts)
{
    const qint64 size = MyGetFileSize(LocalFilePath);
    const QString uploadName = YandexUploadName(RemoteFilePath, size);
    const QString noLink = Format(QStringLiteral("UploadYD: Unable to get link \"href\" to upload the file \"%s\"."),
                                  RemoteFilePath);
    QString result;
    for (int attempt = 1;; ++attempt) {
        THttpResponse response;
        const QString error = api("GET",
                                  QStringLiteral("/v1/disk/resources/upload?path=") + YandexPathParam(uploadName) +
                                      QStringLiteral("&overwrite=true&fields=name,_embedded.items.path"),
                                  response);
        if (response.StatusCode == 401)
            return ydAdvice(error);
        if (response.StatusCode != 200) {
            // The limit is looked at only after the server has refused the link, so the server has
            // the first say. A file at or above it gets this message at once, as waiting would not
            // make it smaller.
            if (size >= kYandexMaxUploadSize)
                return Format(Tr(QStringLiteral("[498]Превышен максимально допустимый размер файла для загрузки на Яндекс Диск. "
                                                "Размер файла: %s, ограничение: %s")),
                              FormatSize(5, 0, true, size), FormatSize(5, 0, true, kYandexMaxUploadSize));
            if (attempt < MaxAttempts) {
                ydSleep(YandexRetrySettings().stepMs * attempt);
                continue;
            }
            // 423 means the file is locked. The advice to close it appears only when the tries are
            // used up, since a short lock may pass during the waits.
            if (response.StatusCode == 423)
                return noLink.chopped(1) + QStringLiteral(", ") + ServerQuote(response.StatusLine) + QStringLiteral(". ") +
                       Tr(QStringLiteral("[500]Если данный файл открыт с Яндекс.Диска в браузере или на другом устройстве, "
                                         "закройте его и повторите попытку."));
            return noLink.chopped(1) + QStringLiteral(", ") + ResponseCodeText(response.StatusCode) +
                   QStringLiteral(", ResponseText=\"") + ServerQuote(response.StatusLine) + QStringLiteral("\", ") + error;
        }
        QJsonObject object;
        if (!ydParseObject(response, object))
            return QStringLiteral("UploadYD: JSON parse error, ReturnText=") + ydBody(response);
        if (!object.contains(QLatin1String("href")))
            return QStringLiteral("UploadYD: Node \"href\" not found, ReturnText=") + ydBody(response);
        const QString href = object.value(QLatin1String("href")).toString();
        if (href.isEmpty())
            return noLink.chopped(1) + QStringLiteral(". The field \"href\" is empty.");
        if (attempt > 1)
            TraceLog(QStringLiteral("UploadYD: LocalFilePath=\"%1\", RemoteFilePath=\"%2\", attempt=%3/%4 - OK (getting href)")
                         .arg(LocalFilePath, RemoteFilePath)
                         .arg(attempt)
                         .arg(MaxAttempts));

        QFile file(platform::ToHostPath(LocalFilePath));
        // On failure result already holds the text to return. The file is opened only once a link
        // is there, so it is not held open during the waits for one.
        if (!OpenForUpload(file, 3, YandexRetrySettings().openPauseMs, result))
            return result;
        THttpResponse transfer;
        result = link("PUT", href, transfer, &file, nullptr, ProgressProc, wmWrite);
        file.close();
        // 201 and 202 both mean the server took the file, but only if the request itself reported
        // no error.
        if (!result.isEmpty() || (transfer.StatusCode != 201 && transfer.StatusCode != 202)) {
            // A 200 with an error text is still a failure; it is traced with its details because
            // the status alone would suggest success.
            if (transfer.StatusCode == 200 && !result.isEmpty())
                TraceLog(QStringLiteral("UploadYD: -IdHTTP.ResponseCode=200, IdHTTP.ResponseText=\"%1\", attempt=%2/%3, "
                                        "result=%4, LocalFilePath=\"%5\"")
                             .arg(ServerQuote(transfer.StatusLine))
                             .arg(attempt)
                             .arg(MaxAttempts)
                             .arg(result, LocalFilePath));
            if (!result.isEmpty())
                result += QStringLiteral(", ");
            return result + ydTransferText(RemoteFilePath) + QStringLiteral(", ") +
                   ResponseCodeText(transfer.StatusCode) + QStringLiteral(", ") + ServerQuote(transfer.StatusLine);
        }
        break;
    }
    // The names differ only when YandexUploadName chose ".vvv": a large "/a/x.zip" was sent as
    // "/a/x.vvv" and is now moved to "/a/x.zip", replacing any earlier file there. Until the move
    // succeeds, the earlier file keeps its old content.
    if (uploadName != RemoteFilePath) {
        // A failed rename leaves the file under ".vvv": that is a failure.
        const QString renameError = RenameFile(uploadName, RemoteFilePath);
        if (!renameError.isEmpty())
            return QStringLiteral("YandexDiskREST.RenameFile \"%1\" to \"%2\", ").arg(uploadName, RemoteFilePath) +
                   renameError;
    }
    return QString();
}
