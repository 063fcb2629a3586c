#pragma once
// The program's HTTP client over libcurl, used by the update check, the
// error report, the cloud and WebDAV clients and the updater.
//
// - TLS peers are verified (certificate and host name) against the
//   system's CAs plus the installation's extra CA file.
// - Redirects, when followed, go to https only (to http too when the
//   request itself was http); credentials and an Authorization header
//   never go to another host, port or scheme.
// - An HTTP status of 400 or more is an error: its text is the status line.
// - Connection failures give the socket-error texts of CurlSupport.h.
// - A response body passing its limit, or a transfer passing its deadline,
//   ends the transfer with a text naming the server.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <atomic>
#include <functional>

class QIODevice;

struct THttpProxy {
    QString Server; // empty: no proxy
    int Port = 0;
    bool BasicAuth = false;
    QString Username;
    QString Password;
};

// The limit of a response body kept in memory when the caller sets none.
constexpr qint64 kHttpMemoryBodyLimit = qint64(128) * 1024 * 1024;
// "The reply of <server> is larger than <limit> bytes."
QString HttpBodyLimitText(const QString &url, qint64 limit);
// "The reply of <server> did not end within <seconds> s."
QString HttpDeadlineText(const QString &url, int deadlineMs);

// "Redirect to another server refused: <Location>"
QString HttpForeignRedirectText(const QByteArray &location);

using THttpHeaders = QList<QPair<QByteArray, QByteArray>>;

struct THttpResponse {
    int StatusCode = 0;
    QString StatusLine; // "HTTP/1.1 404 Not Found"
    THttpHeaders Headers; // of the last response (after redirects)
    QByteArray Body; // unless the body went into a device
    QString EffectiveUrl;
    bool BodyOverLimit = false; // the transfer ended at the body's limit
    // The first header of that name, without regard to case.
    QByteArray header(const QByteArray &name) const;
};

class THttpClient {
public:
    THttpProxy ProxyParams;
    bool HandleRedirects = true;
    // Redirects followed only to the same scheme, host and port; one to
    // another server fails with HttpForeignRedirectText (for requests whose
    // body goes to the server: their data never leaves for a host the user
    // did not name).
    bool RedirectsSameServerOnly = false;
    int MaxRedirects = 10;
    int ConnectTimeoutMs = 30000;
    // A transfer with no byte for this long fails with the time-out text.
    int ReadTimeoutMs = 60000;
    // The longest response body accepted; a longer one ends the transfer
    // with HttpBodyLimitText. -1: kHttpMemoryBodyLimit for a body kept in
    // memory, no limit for one written into a device.
    qint64 MaxBodyBytes = -1;
    // The whole transfer must end within this (0: no deadline); else it
    // fails with HttpDeadlineText.
    int DeadlineMs = 0;
    // Basic authentication at the server (empty user: none).
    QString Username;
    QString Password;
    // Extra request headers, e.g. "Authorization" for a token.
    THttpHeaders RequestHeaders;
    QByteArray UserAgent = "VarnokBackup";
    // Called with (bytes down so far, total down, bytes up, total up);
    // returning false cancels the transfer.
    std::function<bool(qint64, qint64, qint64, qint64)> Progress;
    // The owner's cancel flag, set from another thread: a request fails
    // ("Operation aborted.") soon after it is set, also while it waits for
    // the server. Null: none.
    const std::atomic<bool> *Cancel = nullptr;

    // One request. The body is `body`, or, when `upload` is given, read
    // from that device (its size from the device). The response body goes
    // into `download` when given, else into response.Body. Returns the
    // error text: empty on success.
    QString Request(const QByteArray &method, const QString &url, const QByteArray &body,
                    const QByteArray &contentType, THttpResponse &response, QIODevice *upload = nullptr,
                    QIODevice *download = nullptr);
    QString Get(const QString &url, THttpResponse &response, QIODevice *download = nullptr);
    QString Post(const QString &url, const QByteArray &body, const QByteArray &contentType, THttpResponse &response);
    // Opens a connection to the URL's host and port (with the TLS handshake
    // for https, through the proxy when one is set) and closes it again, with
    // no request. The error text, empty when the connection was made.
    QString Connect(const QString &url);

private:
    QString requestOnce(const QByteArray &method, const QString &url, const QByteArray &body,
                        const QByteArray &contentType, THttpResponse &response, QIODevice *upload,
                        QIODevice *download, bool followRedirects);
};
