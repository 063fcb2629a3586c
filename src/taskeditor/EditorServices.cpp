/*
 * Carries out the editor's actions that reach beyond its pages: preparing and comparing connection
 * edits, testing a host, sending test mails and naming the service account. A connection edit is a
 * pair of calls, where BeginConnectionEdit takes a snapshot of the stored settings and
 * ConnectionEditChanged compares it with what is stored afterwards. The host test and the test
 * mail report their outcome in message boxes and also return it to the caller.
 */
#include "taskeditor/EditorServices.h"

#include "catalogue/stores/SavedConnections.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/diagnostics/InputBlockingWait.h"
#include "foundation/diagnostics/MessageBoxes.h"
#include "foundation/net/Ping.h"
#include "foundation/net/SmtpMail.h"
#include "foundation/net/SmtpSettings.h"
#include "foundation/service/ServiceControl.h"
#include "foundation/text/MessageFormat.h"
#include "foundation/text/Translate.h"

#include <QSysInfo>
#include <atomic>
#include <memory>
#include <thread>

namespace {

// The host name reported by Qt stands in while the global name is empty.
QString computerName() { return GV.SysInfo.CompName.isEmpty() ? QSysInfo::machineHostName() : GV.SysInfo.CompName; }

} // namespace

TConnectionEdit BeginConnectionEdit(int kind, int id)
{
    TConnectionEdit e;
    e.Kind = kind;
    e.Id = id;
    // An id of 0 or less means a new connection: reference, settings and note stay empty.
    if (id <= 0)
        return e;
    // Id 7 gives "@7;". ConnectionEditChanged compares the returned reference with exactly this
    // text.
    e.Reference = QStringLiteral("@%1;").arg(id);
    LookupConnectionSettings(e.Reference, QString(), e.Description, e.Settings);
    QString places;
    int users = 0;
    GetWhereUsed_Connection(id, kind, places, users);
    // A single use gives no note; the warning concerns connections that other places share.
    if (users > 1)
        e.Note = Format(Tr(QStringLiteral("[893]ВНИМАНИЕ! Данное подключение используется в следующих местах программы: %s. "
                                          "Если вы измените настройки здесь, они также будут изменены во всех "
                                          "перечисленных выше местах программы.")),
                        places);
    return e;
}

bool ConnectionEditChanged(const TConnectionEdit &before, const QString &returned)
{
    // A new connection or a different reference counts as a change without a look at the settings.
    if (before.Id <= 0 || returned != before.Reference)
        return true;
    QString description, settings;
    // The same reference can still point to edited settings, so they are read again and compared
    // with the snapshot.
    LookupConnectionSettings(returned, QString(), description, settings);
    return description != before.Description || settings != before.Settings;
}

QString StripHostBackslashes(const QString &host)
{
    // Just the two leading characters go: "\\SERVER" gives "SERVER", and a name without them is
    // returned as it is.
    return host.startsWith(QLatin1String("\\\\")) ? host.mid(2) : host;
}

bool PingWithoutBlocking(const QString &host, int timeoutSeconds)
{
    // Ping ends by its own time-out, so the wait needs none.
    auto done = std::make_shared<std::atomic<bool>>(false);
    // Both flags are shared pointers copied into the worker, so they live as long as either side
    // needs them.
    auto result = std::make_shared<std::atomic<bool>>(false);
    std::thread worker([host, timeoutSeconds, done, result] {
        // The result is stored before the done flag, so it is final once the wait sees the flag.
        result->store(Ping(host, timeoutSeconds, 1));
        done->store(true);
    });
    WaitBlockingInput([&] { return done->load(); }, -1);
    // A std::thread must be joined before its destructor runs, otherwise the program terminates.
    // The wait is short because the ping has already finished.
    worker.join();
    return result->load();
}

HostTestResult RunHostTest(const QString &host, int timeoutSeconds, const QString &hostCaption)
{
    // The trimmed name is used for the test, the ping and the messages, so a box of spaces counts
    // as empty.
    const QString h = host.trimmed();
    if (h.isEmpty()) {
        WarningBox(Format(Tr(QStringLiteral("[828]Поле \"%s\" не заполнено.")), hostCaption));
        return HostTestResult::EmptyHost;
    }
    if (PingWithoutBlocking(h, timeoutSeconds)) {
        InfoBox(Format(Tr(QStringLiteral("[682]Машина \"%s\" доступна.")), h), Tr(QStringLiteral("[170]Готово")));
        return HostTestResult::Reachable;
    }
    WarningBox(Format(Tr(QStringLiteral("[795]Машина \"%s\" недоступна.")), h));
    return HostTestResult::Unreachable;
}

QString ExpandTestSubject(const TTestMail &mail, const QString &computerName)
{
    // Works on a copy, leaving the mail's template intact. Each occurrence is replaced, with case
    // respected: "[TaskName]: [Result]" for task "Docs" gives "Docs: OK".
    QString s = mail.Subject;
    s.replace(QLatin1String("[CompName]"), computerName);
    s.replace(QLatin1String("[TaskName]"), mail.TaskName);
    s.replace(QLatin1String("[GroupName]"), mail.GroupName);
    s.replace(QLatin1String("[Result]"), QLatin1String("OK"));
    return s;
}

QString TestMailBody() { return SMTPTestBody(); }

QString SendTest(const TTestMail &mail, const QString &recipients, const QString &body,
                 const std::function<void(bool)> &busy)
{
    if (busy)
        busy(true);
    QString description, settings;
    LookupConnectionSettings(mail.SmtpReference, QString(), description, settings);
    const SmtpFields f = UnpackSMTPSettings(settings);
    // The send keeps the windows painted and drops user input meanwhile.
    SendMail_Indy(f.host, f.port.toInt(), QString(), f.fromEmail, ExpandTestSubject(mail, computerName()), recipients,
                  body, QStringLiteral("AUTO"), f.auth, f.login, f.password);
    // Copied before the busy callback runs, so nothing done there can alter the returned text. An
    // empty text means success.
    const QString error = SendMail_LastError;
    if (busy)
        busy(false);
    return error;
}

bool RunTestMail(const TTestMail &mail, const std::function<bool()> &checkPage, const std::function<void(bool)> &busy)
{
    // The page check runs before anything is sent; without a callback the test goes ahead.
    if (checkPage && !checkPage())
        return false;
    const QString body = TestMailBody();
    const QString done = Tr(QStringLiteral("[170]Готово"));
    const auto sentText = [](const QString &recipients) {
        return Format(Tr(QStringLiteral("[518]Тестовое сообщение было отправлено получателю: %s<br>Убедитесь, что "
                                        "сообщение успешно доставлено.")),
                      recipients);
    };
    // The detailed report goes first, and its failure ends the run before the short one is tried.
    if (mail.Detailed) {
        const QString error = SendTest(mail, mail.DetailedRecipients, body, busy);
        if (!error.isEmpty()) {
            ErrorBox(error);
            return false;
        }
        QString text = sentText(mail.DetailedRecipients);
        // The prompt for the short report is added only when that second send follows this box.
        if (mail.Short)
            text += QStringLiteral("<br><br>") + Tr(QStringLiteral("[453]Нажмите ОК для проверки отправки краткого отчета."));
        InfoBox(text, done);
    }
    if (mail.Short) {
        const QString error = SendTest(mail, mail.ShortRecipients, body, busy);
        if (!error.isEmpty()) {
            ErrorBox(error);
            return false;
        }
        InfoBox(sentText(mail.ShortRecipients), done);
    }
    // Also reached when neither report is chosen; then nothing was sent and no box appeared.
    return true;
}

QString ServiceAccountSuffix()
{
    QString displayName, account;
    int startType = 0;
    // Only the account is used from this call. If it stays empty, the suffix becomes " (Service
    // Account)".
    GetServiceState(QString(), GV.SrvNameInternal, displayName, startType, account);
    return QStringLiteral(" (") + (account.isEmpty() ? QStringLiteral("Service Account") : account) + QLatin1Char(')');
}
