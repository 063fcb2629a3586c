#pragma once
#include <QString>
#include <functional>

// What the task editor does beyond its own fields: editing a saved
// connection it uses, testing the host of a run condition and sending a
// test notice. Boxes go through the message-box hook.

// One edit of a saved connection: the reference, the where-used note for
// the dialog and what the row held before.
struct TConnectionEdit {
    int Kind = 0;
    int Id = 0; // 0: a new connection
    QString Reference;
    QString Note;
    QString Description;
    QString Settings;
};
// Looks up the row (id > 0) and where it is used; more than one user puts
// the warning of shared settings into the note.
TConnectionEdit BeginConnectionEdit(int kind, int id);
// After the dialog's OK: whether the returned row differs from the one
// edited (a new connection always does).
bool ConnectionEditChanged(const TConnectionEdit &before, const QString &returned);

// ---- host test of the run conditions
// Leaving the host field drops two leading backslashes.
QString StripHostBackslashes(const QString &host);
// One ping on a worker while the main thread waits, painting but taking no input.
bool PingWithoutBlocking(const QString &host, int timeoutSeconds);
enum class HostTestResult { EmptyHost, Reachable, Unreachable };
// The whole test with its boxes; hostCaption names the field when it is empty.
HostTestResult RunHostTest(const QString &host, int timeoutSeconds, const QString &hostCaption);

// ---- test notice
struct TTestMail {
    QString Subject;        // with the placeholders of the notice
    QString TaskName;
    QString GroupName;
    QString SmtpReference;  // "@" + id + ";" of the sender connection
    bool Detailed = false;
    QString DetailedRecipients;
    bool Short = false;
    QString ShortRecipients;
};
// The subject with "[CompName]", "[TaskName]", "[GroupName]" and "[Result]" filled.
QString ExpandTestSubject(const TTestMail &mail, const QString &computerName);
// The test body: the program's test sentence and the settings-are-right one.
QString TestMailBody();
// Sends the body to the recipients through the sender connection; the
// error text, empty on success. busy is told before and after.
QString SendTest(const TTestMail &mail, const QString &recipients, const QString &body,
                 const std::function<void(bool busy)> &busy = {});
// The test of the notice page: checkPage first, then the detailed and the
// short notice as ticked, each answered by a box. True when every send went.
bool RunTestMail(const TTestMail &mail, const std::function<bool()> &checkPage,
                 const std::function<void(bool busy)> &busy = {});

// " (" + the account the service runs under + ")", appended to the choice
// of running a program as the current user; "Service Account" when the
// service names none.
QString ServiceAccountSuffix();
