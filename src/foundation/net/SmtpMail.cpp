/*
 * Sends one e-mail through libcurl and turns a failure into a text for the user. SendMail_Indy
 * checks the addresses, builds the message, sets up the transfer and runs it on a worker thread
 * when called from the main thread. During the transfer libcurl hands its debug output to
 * SmtpDialogue, which keeps the last server reply and writes the masked trace. After a failure
 * transferError reads that reply to choose the wording, so the dialogue must see the traffic even
 * when no trace is wanted. The outcome is left in SendMail_LastError, which is empty after
 * success.
 */
#include "foundation/net/SmtpMail.h"
#include "foundation/diagnostics/Diagnostics.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/diagnostics/TraceLog.h"
#include "foundation/net/CurlSupport.h"
#include "foundation/net/MailMessage.h"
#include "foundation/net/MyEmailClass.h"
#include "foundation/net/NetWait.h"
#include "foundation/text/MessageFormat.h"
#include "foundation/text/Secrets.h"
#include "foundation/text/Translate.h"

#include <QMutex>
#include <QRegularExpression>
#include <QSysInfo>
#include <QUrl>
#include <utility>

// Rewritten by each call of SendMail_Indy, so a caller has to read it before the next send.
QString SendMail_LastError;

// The order of the tests matters. "AUTO" on port 465 gives Implicit with or without a login, since
// the connection is encrypted from its first byte. "AUTO" on 587 gives StartTlsRequired with a
// login and StartTlsIfOffered without one. On port 25 without a login "AUTO" gives None.
MailTls ChooseMailTls(const QString &encryptionType, int port, bool withAuthentication)
{
    const bool isAuto = encryptionType == QLatin1String("AUTO");
    if (encryptionType == QLatin1String("SSL") || (isAuto && port == 465))
        return MailTls::Implicit;
    // A login demands encryption whatever type is named, so that the password does not travel in
    // clear text.
    if (withAuthentication)
        return MailTls::StartTlsRequired;
    if (encryptionType == QLatin1String("TLS") || (isAuto && port == 587))
        return MailTls::StartTlsIfOffered;
    return MailTls::None;
}

// One shared object, handed out by reference: a change applies to the sends that set up their
// transfer afterwards.
SmtpTimeouts &SmtpTimeoutSettings()
{
    static SmtpTimeouts settings;
    return settings;
}

namespace {

const QString kDiagLine = QString(37, QLatin1Char('-'));

// Follows the SMTP dialogue from libcurl's debug output: the replies, the
// commands sent, whether STARTTLS was offered; writes the diagnostic trace
// with the login exchange and the password masked.
class SmtpDialogue {
public:
    SmtpDialogue(const TMyEmailClass *trace, const QString &password) : trace_(trace)
    {
        if (!password.isEmpty()) {
            // The password is masked both as typed and in Base64, the form in which AUTH LOGIN
            // sends it. An empty password adds nothing, so masked never searches for an empty
            // text.
            secrets_ << password.toUtf8() << password.toUtf8().toBase64();
        }
    }

    // The data has no terminating zero, so its size must be used. Text is libcurl's own notes,
    // incoming headers are server replies and outgoing headers are commands. Other kinds, the
    // message body among them, are dropped here.
    void onDebug(curl_infotype type, const char *data, size_t size)
    {
        const QByteArray bytes(data, qsizetype(size));
        if (type == CURLINFO_TEXT)
            status(QString::fromUtf8(bytes).trimmed());
        else if (type == CURLINFO_HEADER_IN)
            received(bytes);
        else if (type == CURLINFO_HEADER_OUT)
            for (const QByteArray &line : bytes.split('\n'))
                if (!line.trimmed().isEmpty())
                    sent(line.trimmed());
    }

    // Stays 0 until a first complete reply has come.
    int lastCode = 0;
    // As received, code included: a long reply's first lines and its last.
    QStringList lastReplyLines;
    bool lastReplyCut = false; // lines of it were left out
    bool supportsTls = false;
    bool loginOrMailStarted = false; // past the connection: AUTH or MAIL FROM sent

    // The reply text without its codes, the lines joined by blanks.
    QString lastReplyMessage() const
    {
        QStringList texts;
        for (const QString &line : lastReplyLines)
            texts << line.mid(4).trimmed();
        return texts.join(QLatin1Char(' ')) + (lastReplyCut ? QStringLiteral(" ...") : QString());
    }
    // After a failed transfer: a refusal (4xx, 5xx) the server began and
    // never finished is the last reply, cut short.
    void takeUnfinishedRefusal()
    {
        // received hands lines over only when a reply's last line arrives, so a connection lost in
        // mid-reply leaves them in current_. An unfinished reply below 400 is no refusal and is
        // left there.
        if (current_.isEmpty() || current_.first().left(3).toInt() < 400)
            return;
        lastReplyLines = current_;
        lastCode = current_.first().left(3).toInt();
        lastReplyCut = true;
        current_.clear();
    }
    // The enhanced status code ("5.7.8") of the last reply, or empty.
    QString lastEnhancedCode() const
    {
        // "535 5.7.8 Bad credentials" and "535-5.7.8 Bad credentials" both give "5.7.8". The first
        // line that matches wins.
        static const QRegularExpression re(QStringLiteral(R"(^\d{3}[ -]([245]\.\d{1,3}\.\d{1,3})\b)"));
        for (const QString &line : lastReplyLines)
            if (const auto m = re.match(line); m.hasMatch())
                return m.captured(1);
        return {};
    }

private:
    void status(const QString &text)
    {
        if (trace_ && !text.isEmpty())
            trace_->IdSMTPStatus(masked(text));
    }

    void received(const QByteArray &bytes)
    {
        // The bytes may come in arbitrary pieces: "250-SI" waits here until "ZE\r\n" completes the
        // line.
        pending_ += bytes;
        int end;
        while ((end = int(pending_.indexOf('\n'))) >= 0) {
            const QString line = QString::fromUtf8(pending_.left(end)).trimmed();
            pending_.remove(0, end + 1);
            if (line.size() < 3)
                continue;
            // The character after the code tells whether more follows: "250-SIZE" continues the
            // reply, "250 HELP" ends it, and so does a bare "250".
            const bool last = line.size() == 3 || line.at(3) == QLatin1Char(' ');
            if (current_.size() < kKeptReplyLines || last)
                current_ << line;
            else
                currentCut_ = true;
            if (last) { // the last line of a reply
                const QStringList reply = current_;
                // Reads the flag and clears it in one step, so the next reply starts uncut.
                const bool cut = std::exchange(currentCut_, false);
                current_.clear();
                status(QStringLiteral("S: ") + reply.join(QLatin1Char(' ')));
                // After a 550 the server's 221 to QUIT would otherwise replace the refusal, and
                // lastCode would no longer report an error.
                if (lastCommand_ == "QUIT") // the farewell keeps the reply that mattered
                    continue;
                lastReplyLines = reply;
                lastReplyCut = cut;
                lastCode = line.left(3).toInt();
                // The flag is only ever set: the second EHLO, sent once TLS is up, normally gets a
                // list without STARTTLS and must not undo the first answer.
                if (lastCommand_ == "EHLO")
                    for (const QString &l : lastReplyLines)
                        if (l.mid(4).trimmed().startsWith(QLatin1String("STARTTLS"), Qt::CaseInsensitive))
                            supportsTls = true;
                // Code 334 asks for the next piece of the login, so the next line sent is a
                // credential. Any other code, such as 235 or 535, ends the exchange.
                inLogin_ = lastCommand_ == "AUTH" && lastCode == 334;
            }
        }
    }

    void sent(const QByteArray &line)
    {
        // This comes before the verb is taken, so lastCommand_ remains AUTH. That way the second
        // 334, which asks for the password, sets inLogin_ again.
        if (inLogin_) { // a Base64 line of the login exchange
            status(QStringLiteral("C: ***"));
            return;
        }
        const QByteArray verb = line.split(' ').first().toUpper();
        lastCommand_ = verb;
        // transferError uses this to tell a failed connection from a refused login or message.
        if (verb == "AUTH" || verb == "MAIL")
            loginOrMailStarted = true;
        if (verb == "AUTH") {
            const QList<QByteArray> words = line.split(' ');
            // "AUTH LOGIN" is shown whole; a third word would be credentials, so "AUTH PLAIN abc"
            // is shown as "AUTH PLAIN ***".
            status(QStringLiteral("C: AUTH ") + QString::fromLatin1(words.value(1)) + (words.size() > 2 ? QStringLiteral(" ***") : QString()));
        } else {
            status(QStringLiteral("C: ") + QString::fromUtf8(line));
        }
    }

    QString masked(const QString &text) const
    {
        // The search runs on UTF-8 bytes because the secrets are stored in that form. MaskSecrets
        // then goes over what remains.
        QByteArray bytes = text.toUtf8();
        for (const QByteArray &secret : secrets_)
            bytes.replace(secret, "***");
        return MaskSecrets(QString::fromUtf8(bytes));
    }

    // Null when diagnostics are off: status then writes nothing, while replies are still followed
    // for the error text.
    const TMyEmailClass *trace_;
    QList<QByteArray> secrets_;
    QByteArray pending_;
    // The reply being received: its first lines (and its last once it comes).
    static constexpr qsizetype kKeptReplyLines = 20;
    QStringList current_;
    bool currentCut_ = false;
    QByteArray lastCommand_;
    bool inLogin_ = false;
};

// libcurl's debug callback, called from the thread that runs the transfer. The user pointer is the
// SmtpDialogue set as CURLOPT_DEBUGDATA, and libcurl expects 0 in return.
int smtpDebug(CURL *, curl_infotype type, char *data, size_t size, void *user)
{
    static_cast<SmtpDialogue *>(user)->onDebug(type, data, size);
    return 0;
}

// Points to the message without owning it, so the message must outlive the transfer.
struct UploadCursor {
    const QByteArray *data;
    qsizetype offset = 0;
};

size_t smtpRead(char *buffer, size_t size, size_t count, void *user)
{
    auto *cursor = static_cast<UploadCursor *>(user);
    // At the end this becomes 0, which libcurl takes as the end of the upload. With a 16384-byte
    // buffer a message of 20000 bytes goes out as 16384, then 3616, then 0.
    const qsizetype n = qMin(qsizetype(size * count), cursor->data->size() - cursor->offset);
    memcpy(buffer, cursor->data->constData() + cursor->offset, size_t(n));
    cursor->offset += n;
    return size_t(n);
}

QString computerName()
{
    return GV.SysInfo.CompName.isEmpty() ? QSysInfo::machineHostName() : GV.SysInfo.CompName;
}

QString sendFailed() { return Tr(QStringLiteral("[588]Не удалось отправить сообщение.")); }

QString connectFailed(const QString &host)
{
    return Format(Tr(QStringLiteral("[845]Не удалось установить соединение с почтовым сервером \"%s\"")), host);
}

QString oneLine(const QString &text)
{
    QString out = text;
    // Only CR LF pairs become blanks; a lone CR or LF stays.
    out.replace(QLatin1String("\r\n"), QLatin1String(" "));
    return out;
}

// The checks before anything goes to the network; an error text or empty.
QString checkAddresses(const QString &sender, const QStringList &recipients)
{
    if (recipients.isEmpty())
        return sendFailed() + QLatin1Char(' ') + Tr(QStringLiteral("[9140]Не указан ни один получатель."));
    QStringList all = recipients;
    // The sender goes through the same test as the recipients and, standing first, is the first to
    // be reported.
    all.prepend(sender);
    for (const QString &address : all)
        if (!CheckHeaderAddress(address).isEmpty()) {
            QString shown = address;
            // The refused address may hold the very line breaks it is refused for; they become
            // blanks so that the error text is not broken up.
            shown.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
            return sendFailed() + QLatin1Char(' ')
                   + Format(Tr(QStringLiteral("[9141]Адрес \"%s\" содержит недопустимые символы (перевод строки или угловые скобки).")),
                            shown);
        }
    return {};
}

QString transferError(CurlHandle &handle, CURLcode result, SmtpDialogue &dialogue, const QString &host)
{
    // This has to come first, because the tests below go by lastCode and an unfinished refusal has
    // not reached it yet.
    dialogue.takeUnfinishedRefusal();
    // libcurl gives this result when CURLUSESSL_ALL demands TLS and the session cannot be
    // upgraded.
    if (result == CURLE_USE_SSL_FAILED)
        return sendFailed() + QLatin1Char(' ')
               + Format(Tr(QStringLiteral("[9142]Сервер \"%s\" не предлагает STARTTLS: пароль без шифрования не отправляется.")),
                        host);
    // Without AUTH or MAIL FROM the session never got past its opening. A server that greets with
    // 554 is quoted in its own words; a refused connection gets libcurl's explanation.
    if (!dialogue.loginOrMailStarted) {
        // The connection, its TLS and the greeting.
        const QString reason = dialogue.lastCode >= 400 ? dialogue.lastReplyLines.join(QLatin1Char(' '))
                                                         : CurlFailureText(handle, result);
        return connectFailed(host) + QStringLiteral(". ") + oneLine(reason);
    }
    // "535 5.7.8 Bad credentials" ends as "5.7.8 Bad credentials Error code: 535, Enhanced code:
    // 5.7.8". The enhanced code stays blank when the server gave none.
    if (dialogue.lastCode >= 400)
        return sendFailed() + QLatin1Char(' ') + oneLine(dialogue.lastReplyMessage())
               + QStringLiteral(" Error code: ") + QString::number(dialogue.lastCode) + QStringLiteral(", Enhanced code: ")
               + dialogue.lastEnhancedCode();
    // Reached only when the last reply was no refusal, so the transfer's own result has to explain
    // the failure.
    switch (result) {
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_WEIRD_SERVER_REPLY:
        // The server closed before it accepted the message.
        return sendFailed() + QStringLiteral(" Connection Closed Gracefully. Last reply: ")
               + oneLine(dialogue.lastReplyLines.join(QLatin1Char(' '))) + QStringLiteral(", code: ")
               + QString::number(dialogue.lastCode);
    default:
        return sendFailed() + QLatin1Char(' ') + oneLine(CurlFailureText(handle, result));
    }
}

} // namespace

// Works on the finished error text alone, and the comparisons are case-sensitive. Changed wording
// in transferError or another letter case in the server's reply can keep a hint from appearing.
void AppendSendMailHints(QString &error)
{
    // The computer's name is what the transfer announces in EHLO, so an error that mentions the
    // command may come from that name.
    if (error.contains(QLatin1String("EHLO")))
        error += QStringLiteral(", ")
                 + QStringLiteral("Probably, the name of your PC \"%1\" contains cyrillic symbols. Please rename your PC in "
                                  "Latin symbols, and reboot.")
                       .arg(computerName());
    // All three pieces must be present, so a 535 from another mail provider gets no Google advice.
    if (error.contains(QLatin1String("google")) && error.contains(QLatin1String("not accepted"))
        && error.contains(QLatin1String("535")))
        error += QStringLiteral("\r\n\r\n")
                 + Tr(QStringLiteral("[515]ВНИМАНИЕ! Для устранения данной проблемы вам необходимо вашем Google-аккаунте "
                                     "разрешить доступ сторонних приложений. Для этого войдите в ваш Google-аккаунт и в "
                                     "настройках безопасности разрешите доступ небезопасных приложений."));
}

namespace {

QByteArray hostForUrl(const QString &host)
{
    // An IPv6 address needs brackets so that its colons are not taken for the port separator:
    // "::1" becomes "[::1]". "mail.example.com" and an address already in brackets pass unchanged.
    return host.contains(QLatin1Char(':')) && !host.startsWith(QLatin1Char('[')) ? '[' + host.toUtf8() + ']' : host.toUtf8();
}

} // namespace

bool SendMail_Indy(const QString &host, int port, const QString &senderName, const QString &senderAddress,
                   const QString &subject, const QString &recipients, const QString &body,
                   const QString &encryptionType, bool authentication, const QString &login,
                   const QString &password, const QStringList &attachments)
{
    // SendMail_LastError is shared by all sends, so one send runs at a time. The lock is held to
    // the return, where the result is read from that same variable.
    static QMutex oneSendAtATime;
    QMutexLocker guard(&oneSendAtATime);
    SendMail_LastError.clear();
    const bool diag = IsDiagnosticMode();
    if (diag) {
        TraceLog(kDiagLine);
        TraceLog(QStringLiteral("DiagnosticMode: SendMail_Indy - begin"));
    }
    const QStringList to = SplitMailRecipients(recipients);
    if (diag)
        TraceLog(QStringLiteral("DiagnosticMode: IdSMTP.Host=") + host + QStringLiteral(", IdSMTP.Port=")
                 + QString::number(port) + QStringLiteral(", EncryptionType=") + encryptionType);
    // From here on a non-empty error skips the remaining steps, but control still reaches the
    // common end that adds hints, masks the text and closes the trace.
    QString error = checkAddresses(senderAddress, to);

    TMyEmailClass emailClass;
    TMailMessage message;
    message.FromName = senderName;
    message.FromAddress = senderAddress;
    message.Subject = subject;
    message.Recipients = to;
    message.Body = body;
    message.Attachments = attachments;
    message.Date = QDateTime::currentDateTime();
    TMyEmailClass::IdMessageInitializeISO(message.HeaderEncoding, message.CharSet);
    QByteArray text;
    QString buildError;
    if (error.isEmpty() && !BuildMailMessage(message, text, buildError))
        error = sendFailed() + QLatin1Char(' ') + buildError;

    if (error.isEmpty()) {
        CurlHandle handle;
        // The dialogue is created with or without diagnostics; only its trace target depends on
        // them.
        SmtpDialogue dialogue(diag ? &emailClass : nullptr, password);
        const TlsStateSink tlsSink = [&emailClass](const QString &state, int version) {
            emailClass.IdSSLIOHandlerStatusInfoEx(state, version);
        };
        const MailTls tls = ChooseMailTls(encryptionType, port, authentication);
        const QByteArray url = (tls == MailTls::Implicit ? "smtps://" : "smtp://") + hostForUrl(host) + ':'
                               + QByteArray::number(port) + '/' + QUrl::toPercentEncoding(computerName());
        CURL *curl = handle.get();
        curl_easy_setopt(curl, CURLOPT_URL, url.constData());
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
        handle.applyTlsVerification(diag ? &tlsSink : nullptr);
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(SmtpTimeoutSettings().connectMs));
        curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, long(SmtpTimeoutSettings().replySeconds));
        // ALL makes the transfer fail when TLS cannot be had, TRY goes on without it, and NONE
        // asks for no upgrade. Implicit also lands on NONE, since smtps is encrypted before the
        // first command.
        curl_easy_setopt(curl, CURLOPT_USE_SSL,
                         tls == MailTls::StartTlsRequired    ? long(CURLUSESSL_ALL)
                         : tls == MailTls::StartTlsIfOffered ? long(CURLUSESSL_TRY)
                                                             : long(CURLUSESSL_NONE));
        const QByteArray user = login.toUtf8(), secret = password.toUtf8();
        if (authentication) {
            curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
            curl_easy_setopt(curl, CURLOPT_PASSWORD, secret.constData());
            // Pins the login to the one mechanism whose prompts and answers SmtpDialogue follows
            // through inLogin_.
            curl_easy_setopt(curl, CURLOPT_LOGIN_OPTIONS, "AUTH=LOGIN");
        }
        const QByteArray from = '<' + senderAddress.toUtf8() + '>';
        curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.constData());
        // libcurl keeps only a pointer to this list, so it has to live until the transfer is over.
        // The same holds for cursor and dialogue below.
        CurlSlist rcpt;
        for (const QString &address : to)
            CurlSlistAppend(rcpt, '<' + address.toUtf8() + '>');
        curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpt.get());
        UploadCursor cursor{&text};
        curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(curl, CURLOPT_READFUNCTION, smtpRead);
        curl_easy_setopt(curl, CURLOPT_READDATA, &cursor);
        // With the size known, libcurl can announce it in MAIL FROM to a server that supports
        // SIZE.
        curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(text.size()));
        // Needed even without diagnostics: libcurl calls the debug function only in verbose mode,
        // and without it transferError would have no replies to go by.
        curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
        curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, smtpDebug);
        curl_easy_setopt(curl, CURLOPT_DEBUGDATA, &dialogue);

        if (diag)
            TraceLog(QStringLiteral("DiagnosticMode: IdSMTP.Send"));
        CURLcode result = CURLE_OK;
        // Capturing by reference works because RunWithoutFreezing returns only after the work has
        // ended. The callbacks may run on the worker thread, so result and dialogue are read only
        // after this call.
        RunWithoutFreezing([&] { result = curl_easy_perform(curl); });
        if (diag) {
            TraceLog(QStringLiteral("DiagnosticMode: IdSMTP.SupportsTLS=") + (dialogue.supportsTls ? QLatin1Char('1') : QLatin1Char('0')));
            TraceLog(QStringLiteral("DiagnosticMode: IdSMTP.CmdResultDetails=")
                     + WithoutLineBreaks(dialogue.lastReplyLines.join(QString())) + QStringLiteral(", code: ")
                     + QString::number(dialogue.lastCode));
        }
        if (result != CURLE_OK)
            error = transferError(handle, result, dialogue, host);
    }
    if (!error.isEmpty()) {
        // The hints come first because they search the error as the server worded it; masking
        // afterwards also covers the text they add.
        AppendSendMailHints(error);
        SendMail_LastError = MaskSecrets(error);
        // An empty password is left out, as an empty search text would match everywhere.
        if (!password.isEmpty())
            SendMail_LastError.replace(password, QStringLiteral("***"));
    }
    if (diag) {
        TraceLog(QStringLiteral("DiagnosticMode: SendMail_Indy - end"));
        TraceLog(kDiagLine);
    }
    return SendMail_LastError.isEmpty();
}
