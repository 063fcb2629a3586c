/*
 * Talks WebDAV over HTTPS: lists, transfers, moves, creates and deletes remote objects and reads
 * or sets their properties. SetWebDAVSettings must run first, since it supplies the address, port
 * and authorization. Each operation builds its address with UrlOf and sends it through request,
 * then retries failures after a pause and judges the status code itself. XML replies are parsed
 * into TDavNode trees from which size, date and kind are taken. The last listing stays in the
 * client, and a later download takes the file's size from it. Results are texts, empty on success.
 */
#include "remote/WebDAV.h"

#include "catalogue/stores/Params.h"
#include "foundation/diagnostics/TraceLog.h"
#include "foundation/net/HttpForms.h"
#include "foundation/text/KeyValue.h"
#include "foundation/text/QKError.h"
#include "foundation/text/Scramble.h"
#include "foundation/text/Translate.h"
#include "foundation/text/MessageFormat.h"
#include "foundation/stored/StoredTexts.h"
#include "platform/DriveTable.h"
#include "remote/HttpTransfer.h"
#include "remote/WebDAVXml.h"

#include <QBuffer>
#include <QSet>
#include <QThread>
#include <QUrl>

#include <memory>

WebDAVRetries &WebDAVRetrySettings()
{
    // One object for the whole process, handed out by reference: a change applies to every client
    // from its next use on.
    static WebDAVRetries settings;
    return settings;
}

qint64 &WebDAVListingLimit()
{
    // 128 MiB, that is 134217728 bytes, the largest listing reply List will take in.
    static qint64 limit = qint64(128) * 1024 * 1024;
    return limit;
}

namespace {

const QString kNodeNotFound = QStringLiteral("Node \"%1\" not found in xml");

QString davOneLine(const QString &text) { return OneLineError(text, QStringLiteral(" ")).trimmed(); }

// Blocks the calling thread for the whole pause.
void davPause() { QThread::msleep(WebDAVRetrySettings().pauseMs); }

// The proxy setting, when the settings are loaded (a client made before
// that goes direct).
QString davProxySettings()
{
    if (MassParams().isEmpty())
        return QString();
    return DecryptLightQK(GetParam(QStringLiteral("HTTPproxySettings"), QString()));
}

QString withoutOneTrailingSlash(const QString &path)
{
    // Only one slash goes: "/a/" becomes "/a", and "/" becomes empty. The empty root is relied on
    // below, where the parent of "/name" is the text before its last slash, which is empty too.
    return path.endsWith(QLatin1Char('/')) ? path.chopped(1) : path;
}

// "ResponseCode: <code>, ResponseText=<status line>, ErrorText=<error>"
QString davCodeText(const THttpResponse &r, const QString &error)
{
    return ResponseCodeText(r.StatusCode) + ResponseTextPart(r.StatusLine) + QStringLiteral(", ErrorText=") + error;
}

// A redirect that was not followed (another server's): another try ends the same.
bool davRefusedRedirect(const THttpResponse &r) { return r.StatusCode >= 300 && r.StatusCode <= 399; }

// A reply of at most three characters besides blanks; a large one is not
// converted whole for that (three characters take at most 12 bytes).
bool davShortBody(const THttpResponse &r, QString &trimmed)
{
    // The bytes are trimmed before the size test, so a short answer padded with line breaks is
    // still recognized. An empty body counts as short. Beyond 12 bytes trimmed is left untouched,
    // so it may be used only when the result is true.
    const QByteArrayView bytes = QByteArrayView(r.Body).trimmed();
    if (bytes.size() > 12)
        return false;
    trimmed = QString::fromUtf8(bytes).trimmed();
    return trimmed.size() <= 3;
}

// The walk response → propstat (its status "200 OK") → prop shared by the
// free space and the properties. The prop node, or nullptr with the text.
const TDavNode *davPropOf(const TDavNode &response, QString &error)
{
    const TDavNode *propstat = response.child(u"propstat");
    if (!propstat) {
        error = kNodeNotFound.arg(QStringLiteral("d:propstat"));
        return nullptr;
    }
    const TDavNode *status = propstat->child(u"status");
    if (!status) {
        error = kNodeNotFound.arg(QStringLiteral("d:status"));
        return nullptr;
    }
    // Properties under another status were not delivered, so their values must not be read.
    if (!status->text.contains(QLatin1String("200 OK"))) {
        error = QStringLiteral("Value of the node \"d:status\" = %1 (not \"200 OK\")").arg(ServerQuote(status->text));
        return nullptr;
    }
    const TDavNode *prop = propstat->child(u"prop");
    if (!prop)
        error = kNodeNotFound.arg(QStringLiteral("d:prop"));
    return prop;
}

// The props of a listed response: those of every propstat (a copy only
// when a server splits them over several).
const TDavNode *davListedProps(const TDavNode &response, TDavNode &merged, QString &error)
{
    // The result points into the response's tree or at merged, so both must outlive its use. A
    // single prop is returned in place without copying.
    bool anyPropstat = false;
    QList<const TDavNode *> props;
    for (const TDavNode &node : response.children) {
        if (node.name != QLatin1String("propstat") || node.ns != QLatin1String("DAV:"))
            continue;
        anyPropstat = true;
        if (const TDavNode *prop = node.child(u"prop"))
            props << prop;
    }
    // Having no propstat at all and having propstats without a prop are told apart in the text.
    if (!anyPropstat)
        error = kNodeNotFound.arg(QStringLiteral("d:propstat"));
    else if (props.isEmpty())
        error = kNodeNotFound.arg(QStringLiteral("d:prop"));
    if (props.size() == 1)
        return props.first();
    // Runs for no props as well and then adds nothing; the error set above turns the result into
    // nullptr.
    for (const TDavNode *prop : props)
        merged.children += prop->children;
    return error.isEmpty() ? &merged : nullptr;
}

// Fills a file's size and date, or marks a folder; false with the text.
bool davReadObject(const TDavNode &prop, bool &isFolder, qint64 &size, TDateTime &modified, QString &error)
{
    const TDavNode *type = prop.child(u"resourcetype");
    if (!type) {
        error = kNodeNotFound.arg(QStringLiteral("d:resourcetype"));
        return false;
    }
    // A collection element inside resourcetype marks a folder. Size and date are not touched for
    // one, so the caller decides what they hold.
    isFolder = type->child(u"collection") != nullptr;
    if (isFolder)
        return true;
    bool numeric = false;
    // An empty text and a number above 2^63-1 both fail the conversion and are reported as not
    // numeric. A negative number does convert, hence the separate test.
    size = prop.childText(u"getcontentlength").toLongLong(&numeric);
    if (!numeric) {
        error = QStringLiteral("Node \"d:getcontentlength\" is not numeric in xml");
        return false;
    }
    if (size < 0) {
        error = QStringLiteral("Node \"d:getcontentlength\" is not a size in 0..2^63-1");
        return false;
    }
    // An unreadable date is no error here: RFC1123ToDateTime answers with the current time.
    modified = RFC1123ToDateTime(prop.childText(u"getlastmodified"));
    return true;
}

// A listing's reply as it arrives: kept whole (the raw listing, short
// replies) and read by the XML reader on the way, so that a large folder is
// parsed while the server still sends it.
class DavListingSink : public QIODevice {
public:
    // Unbuffered, so each piece reaches writeData, and with it the XML reader, as soon as it is
    // written.
    DavListingSink() { open(QIODevice::WriteOnly | QIODevice::Unbuffered); }
    QByteArray body;
    TDavXmlReader xml;

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override
    {
        body.append(data, size);
        xml.addData(data, size);
        // Reports the whole piece as taken; a smaller count would look like a failed write to the
        // sender. XML errors come out later, in finish.
        return size;
    }
};

// Fixed English names, because the HTTP date format does not follow the user's language. Monday
// comes first to suit DayOfTheWeek, which counts from 1.
const char *const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char *const kWeekdays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};

} // namespace

TWebDAVClient::TWebDAVClient()
{
    http_.HandleRedirects = true;
    // The proxy setting is read once, at construction; a later change does not reach an existing
    // client.
    SetHTTPparams(http_, davProxySettings());
}

void TWebDAVClient::SetWebDAVSettings(const QString &Settings)
{
    ConnectionSettings = ResolveAccessString(Settings);
    const QString authType = GetVal(ConnectionSettings, QStringLiteral("AuthType"));
    if (authType == QLatin1String("Basic"))
        AccessString = QStringLiteral("Basic ") +
                       Base64Encode(GetVal(ConnectionSettings, QStringLiteral("Login")) + QLatin1Char(':') +
                                    DecryptLightQK(GetVal(ConnectionSettings, QStringLiteral("Password"))));
    else if (authType == QLatin1String("OAuth"))
        AccessString = QStringLiteral("OAuth ") + GetVal(ConnectionSettings, QStringLiteral("Token"));
    Address = GetVal(ConnectionSettings, QStringLiteral("Address"));
    // Blanks around the number are accepted, but an empty or non-numeric text raises
    // EConversionFailed to the caller of SetWebDAVSettings.
    const auto integer = [this](const QString &key) {
        const QString text = GetVal(ConnectionSettings, key);
        bool ok = false;
        const int value = text.trimmed().toInt(&ok);
        if (!ok)
            throw EConversionFailed(QStringLiteral("'%1' is not a valid integer value").arg(text));
        return value;
    };
    Port = integer(QStringLiteral("Port"));
    // Stored in seconds, used in milliseconds, and applied to connecting and reading alike.
    const int timeoutMs = integer(QStringLiteral("Timeout")) * 1000;
    http_.ConnectTimeoutMs = timeoutMs;
    http_.ReadTimeoutMs = timeoutMs;
}

QString TWebDAVClient::UrlOf(const QString &path) const
{
    // Segments are encoded one by one so that the slashes between them survive: "docs/a b#1.txt"
    // becomes "/docs/a%20b%231.txt". The path must come in unencoded, as an existing "%20" would
    // turn into "%2520".
    QStringList segments = path.split(QLatin1Char('/'));
    for (QString &segment : segments)
        segment = QString::fromLatin1(QUrl::toPercentEncoding(segment));
    QString encoded = segments.join(QLatin1Char('/'));
    if (!encoded.startsWith(QLatin1Char('/')))
        encoded.prepend(QLatin1Char('/'));
    // The path is inserted last: a "%20" in it would be taken for a place marker by a following
    // arg.
    return QStringLiteral("https://%1:%2%3").arg(Address).arg(Port).arg(encoded);
}

QString TWebDAVClient::request(const QByteArray &method, const QString &url, THttpResponse &response,
                               const QByteArray &body, const THttpHeaders &extra, bool transfer, QIODevice *upload,
                               QIODevice *download, qint64 bodyLimit)
{
    // Methods that change the server's contents are redirected only within the same server. A
    // redirect refused for that reason comes back as 3xx, which davRefusedRedirect recognizes.
    static const QList<QByteArray> kSending = {"PUT", "MKCOL", "MOVE", "COPY", "DELETE"};
    http_.RedirectsSameServerOnly = kSending.contains(method);
    http_.MaxBodyBytes = bodyLimit;
    // Limit and headers are assigned anew on each call, so nothing set for the previous request
    // leaks into this one.
    http_.RequestHeaders = {{"Accept", "*/*"}, {"Authorization", AccessString.toUtf8()}};
    // With "Expect" the server can refuse before the file's content is sent.
    if (transfer)
        http_.RequestHeaders += {{"Expect", "100-continue"}, {"Content-Type", "application/binary"}};
    http_.RequestHeaders += extra;
    const QString error = http_.Request(method, url, body, QByteArray(), response, upload, download);
    // Kept for ForceFolder, which reports the status line of the last request. An empty return
    // value means that the exchange worked; which code counts as success is still the caller's
    // decision.
    lastStatusLine_ = ServerQuote(response.StatusLine);
    // A refusal (400 and above) is the server's status line: quoted.
    return davOneLine(response.StatusCode >= 400 ? ServerQuote(error) : error);
}

QString TWebDAVClient::IsAccessibleWebDAV()
{
    // Asks for nothing but a connection; ZeroingFolder_CloudMail uses it to tell a failed file
    // from a lost server.
    return davOneLine(http_.Connect(QStringLiteral("https://%1:%2/").arg(Address).arg(Port)));
}

QString TWebDAVClient::DownloadWebDAV(const QString &RemoteFilePath, const QString &LocalFilePath,
                                      const TProgressEvent &ProgressProc, int MaxAttempts, qint64 KnownSize)
{
    QString result;
    // The size is needed as the limit for the body. The caller's value comes first, then the last
    // listing, and a request to the server is made only if both fail.
    if (KnownSize < 0)
        KnownSize = listedSize(RemoteFilePath);
    if (KnownSize < 0) {
        TDateTime modified = 0;
        int code = 0;
        if (const QString error = GetFileProperties(RemoteFilePath, KnownSize, modified, code); !error.isEmpty())
            return davOneLine(QStringLiteral("DownloadWebDAV, ") + error);
        // GetFileProperties succeeds with size -1 for a folder, so a size still negative here
        // means there is no file to fetch.
        if (KnownSize < 0)
            return davOneLine(QStringLiteral("DownloadWebDAV, ") + ServerQuote(RemoteFilePath) + QStringLiteral(" is a folder"));
    }
    for (int attempt = 1;; ++attempt) {
        // A new file object for each attempt, so a retry starts from an empty file and not behind
        // a partial one.
        TDownloadFile file(platform::ToHostPath(LocalFilePath));
        const QString createError = file.Create();
        if (!createError.isEmpty()) {
            // Failing to create the local file ends the download at once; asking the server again
            // would not change it.
            result = CannotCreateFileText(LocalFilePath, file.ErrorCode(), createError);
            break;
        }
        AttachProgress(http_, ProgressProc, wmRead);
        THttpResponse response;
        const QString error =
            request("GET", UrlOf(RemoteFilePath), response, {}, {}, true, nullptr, &file, KnownSize);
        DetachProgress(http_);
        if (error.isEmpty()) {
            // Only a plain 200 is committed. Another code without an error text becomes an error
            // and is not retried.
            if (response.StatusCode == 200)
                result = file.Commit();
            else
                result = QStringLiteral("DownloadWebDAV, ") + ResponseCodeText(response.StatusCode) +
                         ResponseTextPart(response.StatusLine);
            break;
        }
        file.Abort();
        // A body past its size comes again on another try.
        if (attempt >= MaxAttempts || response.BodyOverLimit) {
            result = QStringLiteral("DownloadWebDAV, ") + davCodeText(response, error);
            break;
        }
        // Reached only when another attempt follows.
        davPause();
    }
    return davOneLine(result);
}

QString TWebDAVClient::UploadWebDAV(const QString &LocalFilePath, const QString &RemoteFilePath,
                                    const TProgressEvent &ProgressProc, int MaxAttempts)
{
    QString result;
    for (int attempt = 1;; ++attempt) {
        // Opened again for each attempt, so a repeated upload sends the file from its first byte.
        QFile file(platform::ToHostPath(LocalFilePath));
        // OpenForUpload has its own tries and pause for a file that cannot be opened yet; when it
        // gives up, result carries the reason.
        if (!OpenForUpload(file, MaxAttempts, WebDAVRetrySettings().openPauseMs, result))
            break;
        AttachProgress(http_, ProgressProc, wmWrite);
        THttpResponse response;
        const QString error = request("PUT", UrlOf(RemoteFilePath), response, {}, {}, true, &file);
        DetachProgress(http_);
        if (!error.isEmpty()) {
            // 507: the server is full, another try cannot help.
            if (attempt < MaxAttempts && response.StatusCode != 507 && !davRefusedRedirect(response)) {
                davPause();
                continue;
            }
            result = QStringLiteral("UploadWebDAV, ") + davCodeText(response, error);
        } else if (response.StatusCode != 201 && response.StatusCode != 200 && response.StatusCode != 204) {
            result = QStringLiteral("UploadWebDAV, ") + ResponseCodeText(response.StatusCode) +
                     ResponseTextPart(response.StatusLine);
        }
        break;
    }
    return davOneLine(result);
}

qint64 TWebDAVClient::GetFreeDiskSpaceWebDAV(QString &ErrorText)
{
    static const QByteArray body = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n"
                                   "<D:propfind xmlns:D=\"DAV:\">\r\n<D:prop>\r\n"
                                   "<D:quota-available-bytes/>\r\n<D:quota-used-bytes/>\r\n"
                                   "</D:prop>\r\n</D:propfind>\r\n";
    ErrorText.clear();
    THttpResponse response;
    QString error;
    for (int attempt = 1; attempt <= WebDAVRetrySettings().requestTries; ++attempt) {
        // Depth 0 asks about the server's root alone, without its contents.
        error = request("PROPFIND", QStringLiteral("https://%1:%2").arg(Address).arg(Port), response, body,
                        {{"Depth", "0"}, {"Content-Type", "text/xml; charset=utf-8"}});
        if (error.isEmpty())
            break;
        if (attempt < WebDAVRetrySettings().requestTries)
            davPause();
    }
    QString trimmed;
    TDavNode root;
    // Each branch of this chain leaves its own text and falls through to the -1 at the end; only
    // the innermost one returns a value. When davPropOf gives nullptr, it has already filled
    // ErrorText.
    if (!error.isEmpty() || response.StatusCode != 207) {
        ErrorText = davCodeText(response, error);
    } else if (davShortBody(response, trimmed)) {
        ErrorText = QStringLiteral("Response_xml = ") + trimmed;
    } else if (!ParseDavXml(response.Body, root)) {
        ErrorText = QStringLiteral("GetFreeDiskSpaceWebDAV, imcorrect XML document.");
    } else if (const TDavNode *first = root.child(u"response"); !first) {
        ErrorText = kNodeNotFound.arg(QStringLiteral("d:response"));
    } else if (const TDavNode *prop = davPropOf(*first, ErrorText)) {
        const TDavNode *quota = prop->child(u"quota-available-bytes");
        bool ok = false;
        const qint64 value = quota ? quota->text.toLongLong(&ok) : 0;
        if (!quota)
            ErrorText = kNodeNotFound.arg(QStringLiteral("d:quota_available_bytes"));
        else if (!ok)
            ErrorText = QStringLiteral("Node \"d:quota-available-bytes\" is not Integer value");
        else if (value < 0)
            ErrorText = QStringLiteral("Node \"d:quota-available-bytes\" is not a size in 0..2^63-1");
        else
            return value;
    }
    ErrorText = davOneLine(ErrorText);
    return -1;
}

QString TWebDAVClient::GetFileProperties(const QString &WebDAVFile, qint64 &Size, TDateTime &ModifDate,
                                         int &ResponseCode)
{
    THttpResponse response;
    QString error;
    for (int attempt = 1;; ++attempt) {
        // Reset on each attempt, so a failure leaves size -1 and date 0 and not values from
        // elsewhere.
        Size = -1;
        ModifDate = 0;
        ResponseCode = 0;
        // A PROPFIND without a body asks for all properties.
        error = request("PROPFIND", UrlOf(WebDAVFile), response, {}, {{"Depth", "0"}});
        ResponseCode = response.StatusCode;
        if (error.isEmpty())
            break;
        // 404 is a clear answer that the object is missing and is not asked again. ResponseCode
        // carries it to the caller.
        if (ResponseCode == 404 || attempt >= WebDAVRetrySettings().requestTries)
            return davOneLine(davCodeText(response, error));
        davPause();
    }
    if (ResponseCode != 207)
        return davOneLine(davCodeText(response, QString()));
    QString trimmed;
    if (davShortBody(response, trimmed))
        return davOneLine(QStringLiteral("WebDAVClient.GetFileProperties, Response_xml = ") + trimmed);
    TDavNode root;
    if (!ParseDavXml(response.Body, root))
        return QStringLiteral("WebDAVClient.GetFileProperties imcorrect XML document. WebDAVFile=") + WebDAVFile;
    const TDavNode *first = root.child(u"response");
    if (!first)
        return kNodeNotFound.arg(QStringLiteral("d:response"));
    QString text;
    const TDavNode *prop = davPropOf(*first, text);
    if (!prop)
        return davOneLine(text);
    bool isFolder = false;
    // Read into locals first: davReadObject may store a negative size before it fails, and that
    // must not reach the caller.
    qint64 size = -1;
    TDateTime modified = 0;
    if (!davReadObject(*prop, isFolder, size, modified, text))
        return text;
    // For a folder the outputs keep -1 and 0 with an empty error text. DownloadWebDAV recognizes a
    // folder by this.
    if (!isFolder) {
        Size = size;
        ModifDate = modified;
    }
    return QString();
}

QString TWebDAVClient::GetFileSize(const QString &WebDAVFile, qint64 &Size)
{
    // Size, date and existence are all drawn from the same properties request; the shared helpers
    // receive it as a call and interpret its outcome.
    return SizeByProperties(propertiesOf(WebDAVFile), Size);
}

QString TWebDAVClient::GetModifiedDate(const QString &WebDAVFile, TDateTime &ModifDate)
{
    return DateByProperties(propertiesOf(WebDAVFile), ModifDate);
}

bool TWebDAVClient::WebDAVObjectExists(const QString &fullpath, QString &ErrorText)
{
    return ExistsByProperties(propertiesOf(fullpath), ErrorText);
}

TPropertiesCall TWebDAVClient::propertiesOf(const QString &path)
{
    // The path is copied into the call but the client is only pointed to, so the call must not
    // outlive the client.
    return [this, path](qint64 &size, TDateTime &date, int &code) { return GetFileProperties(path, size, date, code); };
}

QString TWebDAVClient::SetModifiedDate(const QString &WebDAVFile, TDateTime NewModifDate)
{
    const QByteArray body = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n"
                            "<propertyupdate xmlns=\"DAV:\">\r\n<set>\r\n<prop>\r\n<getlastmodified>" +
                            (DateTimeToRFC1123(NewModifDate) + QStringLiteral(" GMT")).toUtf8() +
                            "</getlastmodified>\r\n</prop>\r\n</set>\r\n</propertyupdate>";
    THttpResponse response;
    QString error;
    for (int attempt = 1;; ++attempt) {
        error = request("PROPPATCH", UrlOf(WebDAVFile), response, body,
                        {{"Depth", "0"}, {"Content-Type", "text/xml; charset=utf-8"}});
        if (error.isEmpty())
            break;
        if (attempt >= WebDAVRetrySettings().requestTries)
            return davOneLine(QStringLiteral("SetModifDate, ") + ResponseCodeText(response.StatusCode) +
                              QStringLiteral(", ErrorText=") + error);
        davPause();
    }
    if (response.StatusCode != 207)
        return davOneLine(QStringLiteral("SetModifDate, ") + davCodeText(response, QString()));
    QString trimmed;
    if (davShortBody(response, trimmed))
        return davOneLine(QStringLiteral("SetModifDate, Response_xml = ") + trimmed);
    // A 207 tells per property: a refused date is a failure, not success.
    TDavNode root;
    if (!ParseDavXml(response.Body, root))
        return QStringLiteral("SetModifDate, imcorrect XML document. WebDAVFile=") + WebDAVFile;
    for (const TDavNode &answer : root.children)
        for (const TDavNode &propstat : answer.children)
            if (propstat.name == QLatin1String("propstat") && propstat.ns == QLatin1String("DAV:")) {
                const QString status = propstat.childText(u"status");
                // Matches "HTTP/1.1 200 OK" as well as a line ending in the bare code. The blanks
                // keep a 200 inside another number from matching, and an empty status counts as
                // refused.
                if (!status.contains(QLatin1String(" 200 ")) && !status.endsWith(QLatin1String(" 200")))
                    return davOneLine(QStringLiteral("SetModifDate, ResponseCode: 207, ErrorText=") + ServerQuote(status));
            }
    return QString();
}

QString TWebDAVClient::RenameFile(const QString &PathOld, const QString &PathNew)
{
    THttpResponse response;
    for (int attempt = 1;; ++attempt) {
        // The target is given as a full address, encoded like the request's own. "Overwrite: T"
        // lets the move replace an existing target, and the infinite depth takes a folder's
        // contents along.
        const QString error = request("MOVE", UrlOf(PathOld), response, {},
                                      {{"Destination", UrlOf(PathNew).toUtf8()}, {"Depth", "infinity"},
                                       {"Overwrite", "T"}});
        if (error.isEmpty())
            break;
        if (attempt >= WebDAVRetrySettings().requestTries || davRefusedRedirect(response))
            return davOneLine(QStringLiteral("RenameFile, ") + ResponseCodeText(response.StatusCode) +
                              QStringLiteral(", ErrorText=") + error);
        davPause();
    }
    // 201 means the target is new, 204 that an existing one was replaced.
    if (response.StatusCode == 201 || response.StatusCode == 204)
        return QString();
    return QStringLiteral("RenameFile, ") + ResponseCodeText(response.StatusCode) + QStringLiteral(", ErrorText=");
}

QString TWebDAVClient::CreateFolder(const QString &WebDAVFolder, int &ResponseCode)
{
    // The root is there already, so it is reported as created without asking the server.
    if (WebDAVFolder == QLatin1String("/")) {
        ResponseCode = 201;
        return QString();
    }
    THttpResponse response;
    for (int attempt = 1;; ++attempt) {
        const QString error = request("MKCOL", UrlOf(WebDAVFolder), response);
        ResponseCode = response.StatusCode;
        if (error.isEmpty())
            break;
        // 405 is how a server answers MKCOL for a folder that exists. Repeating it is pointless,
        // and ForceFolder relies on getting this code.
        if (ResponseCode == 405 || attempt >= WebDAVRetrySettings().requestTries || davRefusedRedirect(response))
            return davOneLine(QStringLiteral("CreateFolder, ") + ResponseCodeText(ResponseCode) +
                              QStringLiteral(", ErrorText=") + error);
        davPause();
    }
    if (ResponseCode == 201)
        return QString();
    return QStringLiteral("CreateFolder, ") + ResponseCodeText(ResponseCode) + QStringLiteral(", ErrorText=");
}

QString TWebDAVClient::ForceFolder(const QString &WebDAVFolderPath, int &ResponseCode)
{
    ResponseCode = 0;
    const QString path = withoutOneTrailingSlash(WebDAVFolderPath);
    // Empty parts are skipped, so doubled slashes do no harm and "/" yields no parts, which
    // succeeds without a request.
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString level;
    for (const QString &part : parts) {
        // Grows from the top, since a server creates a folder only inside an existing one: "/a/b/"
        // gives "/a", then "/a/b".
        level += QLatin1Char('/') + part;
        int code = 0;
        const QString error = CreateFolder(level, code);
        // Created now or there before, both let the loop go on. ResponseCode is set only on
        // failure and stays 0 otherwise.
        if (code != 201 && code != 405) {
            // The reply's status line; a failure without a reply, or a
            // redirect refused, keeps its own text.
            ResponseCode = code;
            return lastStatusLine_.isEmpty() || (code >= 300 && code <= 399) ? error : lastStatusLine_;
        }
    }
    return QString();
}

QString TWebDAVClient::ZeroingFile_CloudMail(const QString &WebDAVFile, int &ResponseCode)
{
    THttpResponse response;
    // An open but empty device makes the PUT send a body of zero length, which replaces the file's
    // content with nothing.
    QBuffer empty;
    empty.open(QIODevice::ReadOnly);
    const QString error = request("PUT", UrlOf(WebDAVFile), response, {}, {}, true, &empty);
    ResponseCode = response.StatusCode;
    return error;
}

QString TWebDAVClient::ZeroingFolder_CloudMail(const QString &WebDAVFolder, const bool &DelCancelled)
{
    // The flag is a reference and is read again before each entry, so a cancel set during the walk
    // takes effect at the next one.
    if (DelCancelled)
        return QString();
    // For the root this is empty, and the joins below still give "/name".
    const QString folder = withoutOneTrailingSlash(WebDAVFolder);
    int code = 0;
    const QString listError = List(folder, code);
    // A missing folder has nothing to empty, so this is tested before the error text.
    if (code == 404)
        return QString();
    if (!listError.isEmpty())
        return listError;
    // A copy is required: the recursive call lists into the same Files and would replace the
    // entries while they are being walked.
    const QList<TNetRec> entries = Files;
    for (const TNetRec &entry : entries) {
        if (entry.ObjectType != 2)
            continue;
        if (DelCancelled)
            return QString();
        int fileCode = 0;
        const QString error = ZeroingFile_CloudMail(folder + QLatin1Char('/') + entry.Objectname, fileCode);
        // One file's failure does not end the walk as long as the server can be reached; a file
        // that has vanished is no failure.
        if (!error.isEmpty() && fileCode != 404) {
            const QString test = IsAccessibleWebDAV();
            if (!test.isEmpty())
                return ConnectionLostText(ckCloudMail) + QLatin1Char(' ') + test;
        }
    }
    // Subfolders come after the folder's own files, each with its own listing.
    for (const TNetRec &entry : entries) {
        if (entry.ObjectType != 1)
            continue;
        if (DelCancelled)
            return QString();
        ZeroingFolder_CloudMail(folder + QLatin1Char('/') + entry.Objectname, DelCancelled);
    }
    return QString();
}

QString TWebDAVClient::Delete(const QString &WebDAVObject, bool IsCloudMail, bool IsFile, int &ResponseCode)
{
    // The file is emptied before it is deleted, and if that fails, the DELETE is not sent.
    if (IsCloudMail && IsFile) {
        const QString error = ZeroingFile_CloudMail(WebDAVObject, ResponseCode);
        if (!error.isEmpty())
            return davOneLine(QStringLiteral("Delete, ") + ResponseCodeText(ResponseCode) +
                              QStringLiteral(", ErrorText=") + error);
    }
    QString result;
    THttpResponse response;
    for (int attempt = 1;; ++attempt) {
        const QString error = request("DELETE", UrlOf(WebDAVObject), response);
        ResponseCode = response.StatusCode;
        if (error.isEmpty()) {
            if (ResponseCode != 200 && ResponseCode != 204)
                result = QStringLiteral("Delete, ") + ResponseCodeText(ResponseCode) + QStringLiteral(", ErrorText=");
            break;
        }
        if (ResponseCode == 404 || attempt >= WebDAVRetrySettings().requestTries || davRefusedRedirect(response)) {
            result = QStringLiteral("Delete, ") + ResponseCodeText(ResponseCode) + QStringLiteral(", ErrorText=") + error;
            break;
        }
        davPause();
    }
    // A missing object counts as deleted.
    return ResponseCode == 404 ? QString() : davOneLine(result);
}

QString TWebDAVClient::List(const QString &WebDAVFolder, int &ResponseCode)
{
    Files.clear();
    THttpResponse response;
    std::unique_ptr<DavListingSink> reply;
    for (int attempt = 1;; ++attempt) {
        ResponseCode = 0;
        // A new sink for each attempt, because the body and the XML reader of a broken reply hold
        // a partial document.
        reply = std::make_unique<DavListingSink>();
        const QString error = request("PROPFIND", UrlOf(WebDAVFolder), response, {}, {{"Depth", "1"}}, false, nullptr,
                                      reply.get(), WebDAVListingLimit());
        ResponseCode = response.StatusCode;
        if (error.isEmpty())
            break;
        // A listing over the limit would be as large the next time, so it is not requested again.
        if (attempt >= WebDAVRetrySettings().requestTries || response.BodyOverLimit)
            return davOneLine(QStringLiteral("WebDAVClient.List, ") + ResponseCodeText(ResponseCode) +
                              QStringLiteral(", ErrorText=") + error);
        davPause();
    }
    if (ResponseCode != 207)
        return davOneLine(QStringLiteral("WebDAVClient.List, ") + davCodeText(response, QString()));
    // The reply went to the sink and not into the response, so the bytes are moved over for the
    // checks below. The sink lives on for its XML reader.
    response.Body = std::move(reply->body);
    QString trimmed;
    if (davShortBody(response, trimmed))
        return davOneLine(QStringLiteral("WebDAVClient.List, Response_xml = ") + trimmed);
    OriginalListingFiles = response.Body;
    TDavNode root;
    // The document was parsed as it arrived; finish hands over the tree and tells whether it was
    // complete.
    if (!reply->xml.finish(root))
        return QStringLiteral("TWebDAVClient.List imcorrect XML document. WebDAVFolder=") + WebDAVFolder;

    QList<const TDavNode *> responses;
    for (const TDavNode &node : root.children)
        if (node.name == QLatin1String("response") && node.ns == QLatin1String("DAV:"))
            responses << &node;
    if (responses.isEmpty())
        return kNodeNotFound.arg(QStringLiteral("d:response"));
    // The folder's own response: the one whose href is the folder, else the first.
    // The folder listed: the one asked for, or where a redirect led.
    const QUrl listed(response.EffectiveUrl.isEmpty() ? UrlOf(WebDAVFolder) : response.EffectiveUrl);
    const QString self = withoutOneTrailingSlash(DavHrefPath(listed.toString(QUrl::FullyEncoded)));
    // Depth 1 returns the folder along with its entries, and the folder must not appear inside
    // itself. Hrefs are compared without their closing slash, since servers differ in writing it
    // for folders.
    qsizetype selfIndex = 0;
    for (qsizetype i = 0; i < responses.size(); ++i)
        if (withoutOneTrailingSlash(DavHrefPath(responses[i]->childText(u"href"))) == self) {
            selfIndex = i;
            break;
        }
    QSet<QString> names;
    for (qsizetype i = 0; i < responses.size(); ++i) {
        if (i == selfIndex)
            continue;
        const TDavNode &answer = *responses[i];
        const QString href = answer.childText(u"href");
        if (!listedHere(href, listed, self)) {
            TraceLog(QStringLiteral("WebDAV listing entry dropped, not directly in \"%1\": %2")
                         .arg(ServerQuote(WebDAVFolder), ServerQuote(href)));
            continue;
        }
        QString error;
        TDavNode merged;
        const TDavNode *found = davListedProps(answer, merged, error);
        // One entry without usable properties fails the whole listing, so an incomplete one is not
        // passed off as complete.
        if (!found)
            return error;
        const TDavNode &props = *found;
        TNetRec entry;
        const TDavNode *name = props.child(u"displayname");
        // The server's display name is preferred; without one the last part of the href serves as
        // the name.
        entry.Objectname = name && !name->text.isEmpty() ? name->text : DavHrefName(DavHrefPath(href));
        // The first entry of a name wins. Names are compared with their case.
        if (names.contains(entry.Objectname)) {
            TraceLog(QStringLiteral("WebDAV listing entry dropped, its name is listed already: ")
                     + ServerQuote(entry.Objectname));
            continue;
        }
        names.insert(entry.Objectname);
        bool isFolder = false;
        if (!davReadObject(props, isFolder, entry.Size, entry.Modified_date, error))
            return error;
        entry.ObjectType = isFolder ? 1 : 2;
        // davReadObject leaves both untouched for a folder, so they are set here.
        if (isFolder) {
            entry.Size = 0;
            entry.Modified_date = 0;
        }
        Files << entry;
    }
    DropDotEntries(Files);
    // Records which folder Files belongs to, in the slashless form that listedSize compares with.
    listedFolder_ = withoutOneTrailingSlash(WebDAVFolder);
    return QString();
}

qint64 TWebDAVClient::listedSize(const QString &path) const
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // The file must lie directly in the folder listed last: "/docs/a.txt" needs "/docs", and
    // "/a.txt" needs the empty text of the root. Everything else gives -1, for "not known".
    if (slash < 0 || path.left(slash) != listedFolder_)
        return -1;
    const QString name = path.mid(slash + 1);
    for (const TNetRec &entry : Files)
        if (entry.ObjectType == 2 && entry.Objectname == name)
            return entry.Size;
    return -1;
}

bool TWebDAVClient::listedHere(const QString &href, const QUrl &server, const QString &folder)
{
    // An absolute href names the listing's server: its scheme, host and port.
    const QString trimmed = href.trimmed();
    if (trimmed.contains(QLatin1String("://"))) {
        const QUrl url(trimmed);
        // An address without a port is taken as 443, so it equals one that spells ":443" out.
        if (url.scheme().compare(server.scheme(), Qt::CaseInsensitive) != 0
            || url.host().compare(server.host(), Qt::CaseInsensitive) != 0 || url.port(443) != server.port(443))
            return false;
    }
    const QString path = withoutOneTrailingSlash(DavHrefPath(trimmed));
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // With the folder "/docs", "/docs/a.txt" and "/docs/sub/" are accepted, while "/docs/sub/x" is
    // refused as its parent is "/docs/sub". The size test refuses an empty name, as in "/docs//".
    return slash >= 0 && slash < path.size() - 1 && path.left(slash) == folder;
}

void TWebDAVClient::SaveListingToFile(const QString &Dir) const
{
    // Writes the server's reply as received, not the entries made from it.
    WriteListingDump(HTTPListingDumpLines(Dir, QString::fromUtf8(OriginalListingFiles)));
}

TDateTime RFC1123ToDateTime(const QString &Value)
{
    // "Wed, 09 Jun 2021 10:18:14 GMT": fields by position, the zone ignored.
    bool ok[5] = {};
    const int day = Value.mid(5, 2).toInt(&ok[0]);
    const int year = Value.mid(12, 4).toInt(&ok[1]);
    const int hour = Value.mid(17, 2).toInt(&ok[2]);
    const int minute = Value.mid(20, 2).toInt(&ok[3]);
    const int second = Value.mid(23, 2).toInt(&ok[4]);
    int month = 0;
    const QString monthText = Value.mid(8, 3);
    for (int m = 0; m < 12; ++m)
        if (monthText == QLatin1String(kMonths[m]))
            month = m + 1;
    const QDate date(year, month, day);
    // Any unreadable part makes the whole value the current time. A one-digit day without its zero
    // shifts the later fields, so the month is not recognized and the result is the current time
    // too.
    if (!(ok[0] && ok[1] && ok[2] && ok[3] && ok[4]) || month == 0 || !date.isValid() || hour > 23 || minute > 59 ||
        second > 59)
        return NowDT();
    return EncodeDateTime(year, month, day, hour, minute, second);
}

QString DateTimeToRFC1123(TDateTime Value)
{
    const DateTimeParts p = DecodeDateTime(Value);
    // Numbers are padded to fixed widths, so RFC1123ToDateTime finds the fields at the positions
    // it reads. Both tables start at 0 while weekday and month count from 1, hence the
    // subtractions.
    return QStringLiteral("%1, %2 %3 %4 %5:%6:%7")
        .arg(QLatin1String(kWeekdays[DayOfTheWeek(Value) - 1]))
        .arg(p.day, 2, 10, QLatin1Char('0'))
        .arg(QLatin1String(kMonths[p.month - 1]))
        .arg(p.year, 4, 10, QLatin1Char('0'))
        .arg(p.hour, 2, 10, QLatin1Char('0'))
        .arg(p.minute, 2, 10, QLatin1Char('0'))
        .arg(p.second, 2, 10, QLatin1Char('0'));
}
