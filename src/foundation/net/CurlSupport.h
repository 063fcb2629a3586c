#pragma once
// The common set-up of every libcurl transfer of the program (mail, HTTP,
// WebDAV, cloud, updater): one global initialisation, TLS verification
// against the system's CAs plus the installation's extra CA file, and the
// error texts of failed connections.
#include <QByteArray>
#include <QString>

#include <curl/curl.h>
#include <functional>
#include <memory>

// Receives the TLS handshake's states: the state text and the protocol
// version number of the connection (769 TLS 1.0 ... 772 TLS 1.3).
using TlsStateSink = std::function<void(const QString &state, int version)>;

// One libcurl easy handle (global initialisation done on first use).
class CurlHandle {
public:
    CurlHandle();
    ~CurlHandle();
    CurlHandle(const CurlHandle &) = delete;
    CurlHandle &operator=(const CurlHandle &) = delete;
    CURL *get() const { return curl_; }
    explicit operator bool() const { return curl_ != nullptr; }

    // Peer certificate and host name checked; the extra CA file, when the
    // installation names one, trusted beside the system's CAs. `sink`, when
    // given, hears the handshake's states and must outlive the transfer.
    void applyTlsVerification(const TlsStateSink *sink = nullptr);

    // The buffer libcurl writes its error detail into.
    char *errorBuffer() { return errorBuffer_; }

private:
    struct TlsData {
        QByteArray extraCA;
        const TlsStateSink *sink = nullptr;
    };
    CURL *curl_ = nullptr;
    TlsData tls_;
    char errorBuffer_[CURL_ERROR_SIZE] = {};
};

struct CurlSlistDeleter {
    void operator()(curl_slist *list) const { curl_slist_free_all(list); }
};
using CurlSlist = std::unique_ptr<curl_slist, CurlSlistDeleter>;
void CurlSlistAppend(CurlSlist &list, const QByteArray &line);

// The text of a failed transfer. Connection failures carry the socket
// error numbers the advice texts look for ("Socket Error # 10060" time-out,
// "# 10061" refused, "# 10053" aborted) with the system's message; a name
// that does not resolve the resolver's own text; other failures libcurl's
// own detail.
QString CurlFailureText(CurlHandle &handle, CURLcode code);
// "Socket Error # <number> <system message>."
QString SocketErrorText(int socketError, int posixErrno);
