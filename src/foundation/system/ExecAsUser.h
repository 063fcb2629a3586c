#pragma once
#include <QByteArray>
#include <QString>
#include <atomic>

namespace platform {
class Child;
}

// Runs a command line (split as SplitCommandLine does, no shell) and waits
// for it, optionally under another account with its output captured.
//
// - Another account (user or password given): only the superuser can start
//   one; the password is checked through PAM (service: the installation
//   setting "PamService", default "login") and the child gets the account's
//   user id, groups and home. domain has no meaning here and is ignored.
// - rounds -1: started, not waited for; state stays empty. Otherwise the
//   state is "code 0" while the program runs and "code 1" once it ended;
//   the call pauses, then waits up to a second, again and again until the
//   program ends or cancel is set, and stops after rounds waits when rounds
//   is above 0. exitCode is the program's exit code (kStillActive, 259,
//   while it runs on; the program is not stopped).
// - The output is captured when output holds "1" on entry and rounds is 0:
//   standard output becomes the text (GetTextFromPipe); standard error is
//   read and dropped. Both are read while waiting, so a chatty program
//   never blocks on a full pipe.
// - A program that cannot be started gives the state "(Code n) message".
void ExecAndWait_AsUser(const QString &user, const QString &domain, const QString &password,
                        const QString &commandLine, int rounds, QString &output, int show,
                        const std::atomic<bool> &cancel, int &exitCode, QString &state);

// The text of what a child wrote to its standard output: a byte-order mark
// chooses the encoding (UTF-8, UTF-16 LE or BE), otherwise UTF-8.
void GetTextFromPipe(platform::Child &child, QString &text, QString &error);
QString DecodePipeText(const QByteArray &bytes);

// The pause and the single wait of ExecAndWait_AsUser; tests shorten them.
struct ExecWaitTimings {
    int pauseMs = 50;
    int waitMs = 1000;
};
ExecWaitTimings &ExecWaitTimingsRef();

QString PamServiceName();
