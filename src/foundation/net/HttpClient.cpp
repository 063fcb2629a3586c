/*
 * Runs each request as one libcurl transfer and turns its outcome into an error text that is empty
 * on success. Request either leaves redirects to libcurl or walks them itself, calling requestOnce
 * for every hop. requestOnce sets up a fresh handle and hands the callbacks one HttpTransferState
 * on its stack, through which they fill the response, move the bodies and stop the transfer. That
 * state has to live until curl_easy_perform returns. Connect uses the same address, TLS and proxy
 * options but sends no request.
 */
#include "foundation/net/HttpClient.h"
#include "foundation/net/CurlSupport.h"

#include <QElapsedTimer>
#include <QIODevice>
#include <QUrl>

#include <algorithm>
#include <cmath>

// Returns an empty array for a missing header as well as for one with an empty value, so callers
// cannot tell the two apart. Request relies on this to treat a redirect status without a Location
// as a final reply.
QByteArray THttpResponse::header(const QByteArray &name) const
{
    for (const auto &[key, value] : Headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

namespace {

// What the callbacks of one transfer share. It owns nothing: `upload`, `download` and `cancel` may
// be null, while `progress` points to a function object that may be empty.
struct HttpTransferState {
    THttpResponse *response;
    QIODevice *upload;
    QIODevice *download;
    const std::function<bool(qint64, qint64, qint64, qint64)> *progress;
    const std::atomic<bool> *cancel;
    qint64 limit = -1; // -1: none
    qint64 received = 0;
    bool overLimit = false;
};

// Any return other than the number of bytes handed over makes libcurl end the transfer with a
// write error, so a short write into the device fails the request instead of leaving a gap.
size_t httpWriteBody(char *data, size_t size, size_t count, void *user)
{
    auto *state = static_cast<HttpTransferState *>(user);
    const qint64 n = qint64(size * count);
    // Counted before the check, so the piece that crosses the limit is dropped whole. With a limit
    // of 100 and 90 bytes received, a piece of 20 makes 110 and none of it is stored; a body of
    // exactly 100 passes.
    state->received += n;
    if (state->limit >= 0 && state->received > state->limit) {
        // libcurl reports this stop as a plain write error, the same as a failed device write; the
        // flag lets requestOnce tell them apart.
        state->overLimit = true;
        return 0; // ends the transfer
    }
    if (state->download)
        return state->download->write(data, n) == n ? size_t(n) : 0;
    state->response->Body.append(data, n);
    return size_t(n);
}

// A return of 0 tells libcurl that the body has ended, so a negative read must not be passed on as
// 0: the server would take a partial body for a complete one.
size_t httpReadBody(char *buffer, size_t size, size_t count, void *user)
{
    auto *state = static_cast<HttpTransferState *>(user);
    const qint64 got = state->upload->read(buffer, qint64(size * count));
    return got < 0 ? CURL_READFUNC_ABORT : size_t(got);
}

// libcurl calls this when it has to send the body again, for example after a kept connection
// turned out to be closed. CANTSEEK lets it look for another way, FAIL ends the transfer.
int httpSeekBody(void *user, curl_off_t offset, int origin)
{
    auto *state = static_cast<HttpTransferState *>(user);
    if (origin != SEEK_SET || state->upload->isSequential())
        return CURL_SEEKFUNC_CANTSEEK;
    return state->upload->seek(offset) ? CURL_SEEKFUNC_OK : CURL_SEEKFUNC_FAIL;
}

// Called once for each header line, the status line and the closing blank line included; the blank
// one has no colon and is passed over. The full size is returned even for ignored lines, because
// anything else would fail the transfer.
size_t httpHeaderLine(char *data, size_t size, size_t count, void *user)
{
    auto *state = static_cast<HttpTransferState *>(user);
    const QByteArray line = QByteArray(data, qsizetype(size * count)).trimmed();
    if (line.startsWith("HTTP/")) { // each response of a redirect chain starts afresh
        state->response->StatusLine = QString::fromLatin1(line);
        state->response->Headers.clear();
    } else if (const int colon = line.indexOf(':'); colon > 0) {
        state->response->Headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    return size * count;
}

// A nonzero return ends the transfer with CURLE_ABORTED_BY_CALLBACK. The cancel flag is looked at
// first, so Progress is not called once it is set. libcurl passes the total before the current
// count, Progress takes them the other way round.
int httpProgress(void *user, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal, curl_off_t ulNow)
{
    auto *state = static_cast<HttpTransferState *>(user);
    if (state->cancel && state->cancel->load())
        return 1;
    return !*state->progress || (*state->progress)(dlNow, dlTotal, ulNow, ulTotal) ? 0 : 1;
}

// The progress call, which also sees the cancel flag (libcurl calls it
// while it waits for the server, too).
void watchProgress(CURL *curl, HttpTransferState &state)
{
    if (!*state.progress && !state.cancel)
        return;
    // libcurl starts with progress switched off and then never calls the function below.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, httpProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &state);
}

QByteArray proxyHost(const QString &server)
{
    // An IPv6 literal goes into brackets.
    const QString host = server.contains(QLatin1Char(':')) && !server.startsWith(QLatin1Char('['))
                             ? QLatin1Char('[') + server + QLatin1Char(']')
                             : server;
    return QByteArrayLiteral("http://") + host.toUtf8();
}

// Options every transfer of the client shares: address, TLS checks,
// time-outs, Nagle off and the proxy. `keep` holds the texts libcurl points to.
struct HttpConnectionTexts {
    QByteArray url, proxy, proxyUser, proxyPassword;
};

// Used by requestOnce and Connect alike, so a connection test goes through the same proxy, TLS
// checks and connect time-out as a real request.
void applyConnectionOptions(CurlHandle &handle, const THttpClient &client, const QString &url,
                            HttpConnectionTexts &keep)
{
    CURL *curl = handle.get();
    keep.url = url.toUtf8();
    curl_easy_setopt(curl, CURLOPT_URL, keep.url.constData());
    // A URL of another scheme, such as file: or ftp:, fails instead of being opened.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    handle.applyTlsVerification();
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(client.ConnectTimeoutMs));
    curl_easy_setopt(curl, CURLOPT_TCP_NODELAY, 1L);

    // An empty proxy text switches libcurl's proxy off, the environment's too.
    const THttpProxy &proxy = client.ProxyParams;
    keep.proxy = proxy.Server.isEmpty() ? QByteArray() : proxyHost(proxy.Server);
    keep.proxyUser = proxy.Username.toUtf8();
    keep.proxyPassword = proxy.Password.toUtf8();
    // For an empty array constData gives a pointer to an empty text, not null. A null pointer
    // would make libcurl look for a proxy in the environment again.
    curl_easy_setopt(curl, CURLOPT_PROXY, keep.proxy.constData());
    if (!keep.proxy.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_PROXYPORT, long(proxy.Port));
        if (proxy.BasicAuth) {
            curl_easy_setopt(curl, CURLOPT_PROXYAUTH, long(CURLAUTH_BASIC));
            curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, keep.proxyUser.constData());
            curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, keep.proxyPassword.constData());
        }
    }
}

QString serverOf(const QString &url)
{
    return QUrl(url).adjusted(QUrl::RemoveUserInfo).authority();
}

} // namespace

QString HttpBodyLimitText(const QString &url, qint64 limit)
{
    return QStringLiteral("The reply of %1 is larger than %2 bytes.").arg(serverOf(url)).arg(limit);
}

// Rounds up to whole seconds, so 1500 ms reads as 2 s, 1000 ms as 1 s, and a deadline under a
// second does not read as 0.
QString HttpDeadlineText(const QString &url, int deadlineMs)
{
    return QStringLiteral("The reply of %1 did not end within %2 s.").arg(serverOf(url)).arg((deadlineMs + 999) / 1000);
}

// The text comes from the server, so its length is bounded and control characters become blanks,
// which keeps the message on one line.
QString HttpForeignRedirectText(const QByteArray &location)
{
    QString shown = QString::fromUtf8(location.left(300));
    for (QChar &c : shown)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = QLatin1Char(' ');
    return QStringLiteral("Redirect to another server refused: ") + shown;
}

namespace {

bool sameServer(const QUrl &a, const QUrl &b)
{
    const auto port = [](const QUrl &u) { return u.port(u.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80); };
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 && a.host().compare(b.host(), Qt::CaseInsensitive) == 0
           && port(a) == port(b);
}

} // namespace

QString THttpClient::Request(const QByteArray &method, const QString &url, const QByteArray &body,
                             const QByteArray &contentType, THttpResponse &response, QIODevice *upload,
                             QIODevice *download)
{
    if (!HandleRedirects || !RedirectsSameServerOnly)
        return requestOnce(method, url, body, contentType, response, upload, download, HandleRedirects);
    // Redirects one by one: each target is checked before anything goes there.
    QString target = url;
    // The device may be handed over past its beginning; every hop has to send from this position
    // again.
    const qint64 uploadStart = upload ? upload->pos() : 0;
    for (int redirects = 0;; ++redirects) {
        // Each hop starts with an empty response, so on return it describes the last server reply
        // only. The same method and body are sent again whatever the redirect status was.
        const QString error = requestOnce(method, target, body, contentType, response, upload, download, false);
        const QByteArray location = response.header("Location");
        if (!error.isEmpty() || response.StatusCode < 300 || response.StatusCode > 399 || location.isEmpty())
            return error;
        const QUrl next = QUrl(target).resolved(QUrl::fromEncoded(location));
        if (!next.isValid() || !sameServer(QUrl(url), next))
            return HttpForeignRedirectText(location);
        // `redirects` counts those already followed. With MaxRedirects 10 up to 11 requests go
        // out, and a redirect in the eleventh reply fails here.
        if (redirects >= MaxRedirects)
            return QStringLiteral("Too many redirects (%1).").arg(MaxRedirects);
        // The hop before may have read the device to its end; without going back the next server
        // would get an empty or partial body.
        if (upload && (upload->isSequential() || !upload->seek(uploadStart)))
            return QStringLiteral("The request cannot be sent again after a redirect.");
        target = next.toString(QUrl::FullyEncoded);
    }
}

// One transfer on its own handle. Status, headers and whatever body arrived stay in `response`
// even when an error text is returned.
QString THttpClient::requestOnce(const QByteArray &method, const QString &url, const QByteArray &body,
                                 const QByteArray &contentType, THttpResponse &response, QIODevice *upload,
                                 QIODevice *download, bool followRedirects)
{
    response = THttpResponse();
    CurlHandle handle;
    if (!handle)
        return QStringLiteral("The HTTP client cannot be created.");
    CURL *curl = handle.get();
    HttpTransferState state{&response, upload, download, &Progress, Cancel};
    // A MaxBodyBytes of 0 is a real limit that admits only an empty body; just a negative value
    // selects the defaults.
    state.limit = MaxBodyBytes >= 0 ? MaxBodyBytes : download ? -1 : kHttpMemoryBodyLimit;
    HttpConnectionTexts keep;
    applyConnectionOptions(handle, *this, url, keep);
    const bool plainHttp = url.startsWith(QLatin1String("http:"), Qt::CaseInsensitive);

    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // libcurl takes whole seconds here and reads 0 as no check at all, hence rounding up and the
    // minimum of 1: 1500 ms becomes 2 s, 0 becomes 1 s.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, long(std::max(1.0, std::ceil(ReadTimeoutMs / 1000.0))));
    curl_easy_setopt(curl, CURLOPT_USERAGENT, UserAgent.constData());
    if (DeadlineMs > 0)
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(DeadlineMs));
    // A size announced over the limit is refused before the body comes
    // (a HEAD reply announces the size of a body it does not send).
    if (state.limit >= 0 && method != "HEAD")
        curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(state.limit));

    // Redirects: https only, unless the request was plain http; libcurl
    // keeps credentials and an Authorization header to the first host,
    // port and scheme (no unrestricted authentication).
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, followRedirects ? 1L : 0L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, long(MaxRedirects));
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, plainHttp ? "http,https" : "https");
    curl_easy_setopt(curl, CURLOPT_UNRESTRICTED_AUTH, 0L);

    const QByteArray user = Username.toUtf8(), password = Password.toUtf8();
    if (!Username.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_HTTPAUTH, long(CURLAUTH_BASIC));
        curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
    }

    // No "Expect: 100-continue" of libcurl's own; a caller may ask for it.
    CurlSlist headers;
    const bool callerExpect = std::any_of(RequestHeaders.begin(), RequestHeaders.end(), [](const auto &h) {
        return h.first.compare("Expect", Qt::CaseInsensitive) == 0;
    });
    // A header name with nothing after the colon tells libcurl to leave out the header it would
    // add itself.
    if (!callerExpect)
        CurlSlistAppend(headers, "Expect:");
    // Without a type given, libcurl labels a POST body application/x-www-form-urlencoded.
    if (!contentType.isEmpty())
        CurlSlistAppend(headers, "Content-Type: " + contentType);
    for (const auto &[name, value] : RequestHeaders)
        CurlSlistAppend(headers, name + ": " + value);
    // libcurl keeps only the pointer to this list, so `headers` must outlive the transfer.
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());

    // Large buffers for streamed bodies: fewer, larger reads and TLS records.
    if (upload || download) {
        curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, 512L * 1024);
        curl_easy_setopt(curl, CURLOPT_UPLOAD_BUFFERSIZE, 512L * 1024);
    }
    if (upload) {
        curl_easy_setopt(curl, CURLOPT_READFUNCTION, httpReadBody);
        curl_easy_setopt(curl, CURLOPT_READDATA, &state);
        curl_easy_setopt(curl, CURLOPT_SEEKFUNCTION, httpSeekBody);
        curl_easy_setopt(curl, CURLOPT_SEEKDATA, &state);
        // Only the rest of the device is sent: size 1000 at position 200 announces 800 bytes. A
        // sequential device has no known size, which -1 tells libcurl.
        const curl_off_t size = upload->isSequential() ? -1 : curl_off_t(upload->size() - upload->pos());
        if (method == "POST") {
            // With no post fields set, libcurl fetches the POST body from the read function.
            curl_easy_setopt(curl, CURLOPT_POST, 1L);
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, size);
        } else {
            curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
            curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, size);
        }
    } else if (method == "POST" || !body.isEmpty()) {
        // The size must be set before the next call, which copies the body at once. Without it
        // libcurl would measure the text up to its first zero byte and cut binary data short.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
        curl_easy_setopt(curl, CURLOPT_COPYPOSTFIELDS, body.constData());
    } else if (method == "HEAD") {
        // Otherwise libcurl would wait for the body whose size a HEAD reply announces.
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    }
    // This replaces only the method's word; how the transfer runs follows from the options above.
    // A PUT with a body in memory is set up as a POST and renamed here, while an uploaded PUT
    // already has its name from CURLOPT_UPLOAD.
    if (method != "GET" && method != "POST" && method != "HEAD" && !(upload && method == "PUT"))
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.constData());

    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, httpWriteBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &state);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, httpHeaderLine);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &state);
    watchProgress(curl, state);

    QElapsedTimer elapsed;
    elapsed.start();
    // Blocks until the transfer ends; the callbacks run on this thread meanwhile.
    const CURLcode result = curl_easy_perform(curl);
    // Read before the result is judged, so a failed transfer also reports its status; it stays 0
    // when no reply came.
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    response.StatusCode = int(status);
    char *effective = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective)
        response.EffectiveUrl = QString::fromUtf8(effective);
    if (result == CURLE_ABORTED_BY_CALLBACK)
        return QStringLiteral("Operation aborted.");
    // Has to come before the general failure check, because a stop by httpWriteBody arrives as a
    // write error. The second condition covers a size announced over the limit.
    if (state.overLimit || result == CURLE_FILESIZE_EXCEEDED) {
        response.BodyOverLimit = true;
        return HttpBodyLimitText(url, state.limit);
    }
    // libcurl uses the same code for the connect and the no-data time-outs, so the elapsed time
    // decides. With a deadline of 60 s, a connect time-out after 30 s goes on to CurlFailureText.
    if (result == CURLE_OPERATION_TIMEDOUT && DeadlineMs > 0 && elapsed.elapsed() >= DeadlineMs)
        return HttpDeadlineText(url, DeadlineMs);
    if (result != CURLE_OK)
        return CurlFailureText(handle, result);
    // To libcurl such a reply is a success, so the server's error page has been stored like any
    // body. A redirect status that was not followed returns no error, which Request's loop depends
    // on.
    if (status >= 400)
        return response.StatusLine.isEmpty() ? QStringLiteral("HTTP status %1").arg(status) : response.StatusLine;
    return {};
}

QString THttpClient::Get(const QString &url, THttpResponse &response, QIODevice *download)
{
    return Request("GET", url, {}, {}, response, nullptr, download);
}

QString THttpClient::Post(const QString &url, const QByteArray &body, const QByteArray &contentType,
                          THttpResponse &response)
{
    return Request("POST", url, body, contentType, response);
}

// Only ConnectTimeoutMs bounds this call; ReadTimeoutMs and DeadlineMs are not applied.
QString THttpClient::Connect(const QString &url)
{
    CurlHandle handle;
    if (!handle)
        return QStringLiteral("The HTTP client cannot be created.");
    HttpConnectionTexts keep;
    applyConnectionOptions(handle, *this, url, keep);
    curl_easy_setopt(handle.get(), CURLOPT_CONNECT_ONLY, 1L);
    // Never filled, since httpProgress is the only callback set and does not touch the response.
    THttpResponse unused;
    HttpTransferState state{&unused, nullptr, nullptr, &Progress, Cancel};
    watchProgress(handle.get(), state);
    const CURLcode result = curl_easy_perform(handle.get());
    return result == CURLE_OK ? QString() : CurlFailureText(handle, result);
}
