/*
 * Prepares a client's proxy from a settings text, builds form bodies and posts them with retries.
 * Both posting routines reduce their form to a finished body and content type, then share
 * postWithRetries, which repeats client.Post with a pause between tries. A multipart form grows by
 * whole parts in one buffer and gets its closing line only when Body is called.
 */
#include "foundation/net/HttpForms.h"
#include "foundation/net/HttpClient.h"
#include "foundation/net/NetWait.h"
#include "foundation/text/KeyValue.h"
#include "foundation/text/QKError.h"
#include "platform/DriveTable.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QThread>
#include <QUrl>

void SetHTTPparams(THttpClient &client, const QString &settings)
{
    client.ProxyParams = THttpProxy();
    client.HandleRedirects = true;
    if (settings.isEmpty() || GetVal(settings, QStringLiteral("IsProxy")) != QLatin1String("1"))
        return;
    const QString portText = GetVal(settings, QStringLiteral("ProxyPort"));
    bool ok = false;
    // Parsed before any proxy field is set, so when the exception leaves, the client has no proxy
    // rather than half of one. An empty port is refused too.
    const int port = portText.trimmed().toInt(&ok);
    if (!ok)
        throw EConversionFailed(QStringLiteral("'%1' is not a valid integer value (setting \"ProxyPort\" of the proxy)")
                                    .arg(portText));
    client.ProxyParams.Server = GetVal(settings, QStringLiteral("ProxyServer")).trimmed();
    client.ProxyParams.Port = port;
    if (GetVal(settings, QStringLiteral("IsProxyAuth")) == QLatin1String("1")) {
        client.ProxyParams.BasicAuth = true;
        client.ProxyParams.Username = GetVal(settings, QStringLiteral("ProxyLogin")).trimmed();
        client.ProxyParams.Password = GetVal(settings, QStringLiteral("ProxyPwd")).trimmed();
    }
}

// ---- multipart form -------------------------------------------------------

namespace {

// A value inside a quoted header parameter: no quote, backslash or line break.
QByteArray quotedParameter(const QString &value)
{
    QByteArray out = value.toUtf8();
    // Backslashes are doubled first; done later, that would also double those added before quotes.
    // A line break would end the header line early, so it becomes a blank.
    out.replace('\\', "\\\\").replace('"', "\\\"").replace('\r', ' ').replace('\n', ' ');
    return out;
}

} // namespace

// The boundary is drawn once, because every part already in the buffer carries it. Two random
// 64-bit numbers make it practically impossible for it to occur in the data.
TMultiPartForm::TMultiPartForm()
    : boundary_("--------" + QByteArray::number(QRandomGenerator::global()->generate64(), 16)
                + QByteArray::number(QRandomGenerator::global()->generate64(), 16))
{
}

void TMultiPartForm::AddFormField(const QString &name, const QString &value)
{
    // Each part brings its own delimiter line and ends with a line break, so parts can follow one
    // another in any number.
    parts_ += "--" + boundary_ + "\r\nContent-Disposition: form-data; name=\"" + quotedParameter(name)
              + "\"\r\nContent-Type: text/plain; charset=UTF-8\r\n\r\n" + value.toUtf8() + "\r\n";
}

void TMultiPartForm::AddFile(const QString &name, const QString &fileName, const QByteArray &data,
                             const QByteArray &contentType)
{
    parts_ += "--" + boundary_ + "\r\nContent-Disposition: form-data; name=\"" + quotedParameter(name)
              + "\"; filename=\"" + quotedParameter(fileName) + "\"\r\nContent-Type: " + contentType + "\r\n\r\n" + data
              + "\r\n";
}

bool TMultiPartForm::AddFileFromDisk(const QString &name, const QString &path, QString &error)
{
    // The file is opened by its host path, but only its name without the directories goes into the
    // form. When opening fails the form stays as it was.
    const QString host = platform::ToHostPath(path);
    QFile file(host);
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
        return false;
    }
    AddFile(name, QFileInfo(host).fileName(), file.readAll());
    return true;
}

QByteArray TMultiPartForm::ContentType() const { return "multipart/form-data; boundary=" + boundary_; }

// Leaves the stored parts open, so it can be called repeatedly and more parts can be added
// afterwards.
QByteArray TMultiPartForm::Body() const { return parts_ + "--" + boundary_ + "--\r\n"; }

// ---- posting with retries -------------------------------------------------

HttpPostRetries &HttpPostRetrySettings()
{
    // One instance for the whole process: a changed pause applies to every later wait of both
    // posting routines.
    static HttpPostRetries settings;
    return settings;
}

namespace {

void postWithRetries(THttpClient &client, const QByteArray &body, const QByteArray &contentType, const QString &url,
                     QString &error, QString &reply, int tries)
{
    error.clear();
    RunWithoutFreezing([&] {
        for (int attempt = 1;; ++attempt) {
            error.clear();
            // Cleared for each try, so a reply of an earlier try never stands beside the error of
            // a later one.
            reply.clear();
            THttpResponse response;
            error = client.Post(url, body, contentType, response);
            reply = QString::fromUtf8(response.Body);
            // Checked after the try, so a count of 0 or less still posts once. Every error text
            // leads to another try, an HTTP status of 400 or more included. Three tries pause at
            // most twice, 600 ms with the default setting.
            if (error.isEmpty() || attempt >= tries)
                return;
            QThread::msleep(HttpPostRetrySettings().pauseMs);
        }
    });
}

} // namespace

QByteArray UrlEncodedForm(const QStringList &fields)
{
    QByteArray body;
    for (const QString &line : fields) {
        // Only the first "=" splits, so "a=b=c" is the name "a" with the value "b=c" and goes out
        // as "a=b%3Dc".
        const int eq = line.indexOf(QLatin1Char('='));
        const QString name = eq < 0 ? line : line.left(eq);
        const QString value = eq < 0 ? QString() : line.mid(eq + 1);
        if (!body.isEmpty())
            body += '&';
        // Encoding both sides keeps a "&" or "=" inside a value from being read as a separator; a
        // blank becomes %20.
        body += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    return body;
}

void IdHTTP_Post(THttpClient &client, const QStringList &fields, const QString &url, QString &error, QString &reply,
                 int tries)
{
    postWithRetries(client, UrlEncodedForm(fields), "application/x-www-form-urlencoded", url, error, reply, tries);
}

void IdHTTP_Post_IdMultiPartForm(THttpClient &client, const TMultiPartForm &form, const QString &url, QString &error,
                                 QString &reply, int tries)
{
    postWithRetries(client, form.Body(), form.ContentType(), url, error, reply, tries);
}
