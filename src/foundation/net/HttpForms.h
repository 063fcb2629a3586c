#pragma once
// The proxy settings of HTTP clients and the posting routines with retries.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class THttpClient;

// Applies the descrambled proxy settings "HTTPproxySettings" (key=value
// pairs joined by "#": IsProxy, ProxyServer, ProxyPort, IsProxyAuth,
// ProxyLogin, ProxyPwd) to the client: first clears its proxy and turns on
// following of redirects; sets the proxy only when IsProxy is "1". A
// ProxyPort that is no number raises EConversionFailed naming the setting.
void SetHTTPparams(THttpClient &client, const QString &settings);

// A multipart/form-data body: text fields and files, in the order added.
class TMultiPartForm {
public:
    TMultiPartForm();
    void AddFormField(const QString &name, const QString &value);
    // A file part; the data given, or read from a file (path in the program's form).
    void AddFile(const QString &name, const QString &fileName, const QByteArray &data,
                 const QByteArray &contentType = "application/octet-stream");
    // Reads the file; false with `error` set when it cannot be read.
    bool AddFileFromDisk(const QString &name, const QString &path, QString &error);
    QByteArray ContentType() const;
    QByteArray Body() const;

private:
    QByteArray boundary_;
    QByteArray parts_;
};

// The pause between two tries of the posting routines; tests shorten it.
struct HttpPostRetries {
    int pauseMs = 300;
};
HttpPostRetries &HttpPostRetrySettings();

// name=value lines as a URL-encoded form body (a line without "=" is a name
// with an empty value).
QByteArray UrlEncodedForm(const QStringList &fields);
// Posts name=value lines as a URL-encoded form; up to `tries` attempts (at
// least one), the pause apart, until one succeeds. `error` is the last
// attempt's error text (empty on success), `reply` its response body.
void IdHTTP_Post(THttpClient &client, const QStringList &fields, const QString &url, QString &error, QString &reply,
                 int tries);
// The same with a multipart form.
void IdHTTP_Post_IdMultiPartForm(THttpClient &client, const TMultiPartForm &form, const QString &url, QString &error,
                                 QString &reply, int tries);
