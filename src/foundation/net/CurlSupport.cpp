/*
 * Gives a transfer its libcurl handle, its certificate checks and, after a failure, its error
 * text. applyTlsVerification only stores the CA path and the sink in the handle object and
 * registers a callback; libcurl calls that during the transfer, when it sets up the TLS context.
 * OpenSSL then reports handshake states through tlsInfoCallback, which finds the sink in a slot of
 * that context. The CurlHandle must therefore outlive the transfer. CurlFailureText reads the
 * handle afterwards, before it is used again.
 */
#include "foundation/net/CurlSupport.h"
#include "foundation/net/NetSettings.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <netdb.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

namespace {

int tlsSinkIndex()
{
    // Reserved once per process; the setter and the reader of the sink must use the same slot
    // number.
    static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

void tlsInfoCallback(const SSL *ssl, int where, int)
{
    if (!(where & (SSL_CB_HANDSHAKE_START | SSL_CB_HANDSHAKE_DONE | SSL_CB_CONNECT_LOOP | SSL_CB_ALERT)))
        return;
    auto *sink = static_cast<const TlsStateSink *>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), tlsSinkIndex()));
    // Both tests are needed: no sink may be stored, and calling an empty std::function would throw
    // through OpenSSL's C code.
    if (sink && *sink)
        (*sink)(QString::fromLatin1(SSL_state_string_long(ssl)), SSL_version(ssl));
}

} // namespace

CurlHandle::CurlHandle()
{
    static std::once_flag once;
    // Handles created at the same time on several threads wait here until the one initialisation
    // has finished.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    curl_ = curl_easy_init();
    if (curl_) {
        // libcurl keeps this pointer, so the buffer is a member that lives until the destructor
        // has cleaned up the handle.
        curl_easy_setopt(curl_, CURLOPT_ERRORBUFFER, errorBuffer_);
        curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
    }
}

CurlHandle::~CurlHandle()
{
    if (curl_)
        curl_easy_cleanup(curl_);
}

void CurlHandle::applyTlsVerification(const TlsStateSink *sink)
{
    curl_easy_setopt(curl_, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl_, CURLOPT_SSL_VERIFYHOST, 2L);
    tls_.extraCA = QFile::encodeName(ExtraCAFile());
    tls_.sink = sink;
    // With nothing to add, no callback is registered. One left from an earlier call reads the same
    // tls_, now empty, and changes nothing.
    if (tls_.extraCA.isEmpty() && !sink)
        return;
    // The context callback runs after libcurl loaded the system's CAs: the
    // extra file is added to that store. No shared CA cache, so that the
    // addition stays with this transfer.
    curl_easy_setopt(curl_, CURLOPT_CA_CACHE_TIMEOUT, 0L);
    curl_easy_setopt(curl_, CURLOPT_SSL_CTX_DATA, &tls_);
    // The unary plus turns the lambda into a plain function pointer, which the variadic
    // curl_easy_setopt needs.
    curl_easy_setopt(curl_, CURLOPT_SSL_CTX_FUNCTION, +[](CURL *, void *sslCtx, void *userData) -> CURLcode {
        auto *ctx = static_cast<SSL_CTX *>(sslCtx);
        auto *data = static_cast<TlsData *>(userData);
        if (!data->extraCA.isEmpty()) {
            X509_STORE *store = SSL_CTX_get_cert_store(ctx);
            // An extra CA file that cannot be loaded fails the transfer instead of being ignored.
            if (!store || X509_STORE_load_file(store, data->extraCA.constData()) != 1)
                return CURLE_SSL_CACERT_BADFILE;
        }
        if (data->sink) {
            SSL_CTX_set_ex_data(ctx, tlsSinkIndex(), const_cast<TlsStateSink *>(data->sink));
            SSL_CTX_set_info_callback(ctx, tlsInfoCallback);
        }
        return CURLE_OK;
    });
}

void CurlSlistAppend(CurlSlist &list, const QByteArray &line)
{
    // On failure the result is null and the old list stays owned and unchanged. Otherwise a
    // non-empty list keeps its head, so ownership is released first; reset alone would free the
    // list just extended.
    curl_slist *grown = curl_slist_append(list.get(), line.constData());
    if (grown) {
        (void)list.release();
        list.reset(grown);
    }
}

QString SocketErrorText(int socketError, int posixErrno)
{
    const QString message = QString::fromLocal8Bit(std::strerror(posixErrno));
    return QStringLiteral("Socket Error # %1 %2.").arg(socketError).arg(message);
}

QString CurlFailureText(CurlHandle &handle, CURLcode code)
{
    long osErrno = 0;
    curl_easy_getinfo(handle.get(), CURLINFO_OS_ERRNO, &osErrno);
    // The proxy refused the tunnel (a 407 for a wrong login among others).
    if (long proxyCode = 0; curl_easy_getinfo(handle.get(), CURLINFO_HTTP_CONNECTCODE, &proxyCode) == CURLE_OK
                            && proxyCode >= 400)
        return QStringLiteral("The proxy refused the connection: HTTP status %1").arg(proxyCode);
    // Reached only when no proxy answered CONNECT with 400 or more; such a status wins over
    // whatever code libcurl returned.
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
        return SocketErrorText(10060, ETIMEDOUT);
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return QString::fromLocal8Bit(gai_strerror(EAI_NONAME)) + QLatin1Char('.');
    case CURLE_COULDNT_CONNECT:
        if (osErrno == ETIMEDOUT)
            return SocketErrorText(10060, ETIMEDOUT);
        if (osErrno == ENETUNREACH)
            return SocketErrorText(10051, ENETUNREACH);
        if (osErrno == EHOSTUNREACH)
            return SocketErrorText(10065, EHOSTUNREACH);
        // Any other errno, 0 included, is reported as a refused connection.
        return SocketErrorText(10061, ECONNREFUSED);
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
        return SocketErrorText(10053, ECONNABORTED);
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
        if (osErrno == ECONNRESET)
            return SocketErrorText(10054, ECONNRESET);
        return SocketErrorText(10053, ECONNABORTED);
    default:
        break;
    }
    // The buffer is empty when libcurl wrote no detail; the general text of the code then stands
    // in.
    const QString detail = QString::fromLocal8Bit(handle.errorBuffer()).trimmed();
    return detail.isEmpty() ? QString::fromLatin1(curl_easy_strerror(code)) : detail;
}
