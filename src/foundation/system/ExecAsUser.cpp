/*
 * Runs one command line as a child process, optionally under another account, and reports through
 * reference parameters. ExecAndWait_AsUser splits the line, checks the account, starts the child,
 * waits in rounds and collects the output last. An error code from any step before the waiting
 * skips the later steps and becomes text in state.
 */
#include "foundation/system/ExecAsUser.h"

#include "foundation/diagnostics/Diagnostics.h"
#include "foundation/diagnostics/InstallSettings.h"
#include "foundation/system/CommandLine.h"
#include "platform/AccountLogin.h"
#include "platform/ChildProcess.h"
#include "platform/SystemCodes.h"

#include <QStringDecoder>
#include <cerrno>
#include <exception>
#include <unistd.h>

namespace {

// Inside the states are an enum; callers get the texts they compare.
enum class ExecState { Running, Ended };

QString execStateText(ExecState state)
{
    return state == ExecState::Ended ? QStringLiteral("code 1") : QStringLiteral("code 0");
}

// 0 when the account exists and the password is right; the start error otherwise.
int prepareAccount(const QString &user, const QString &password, platform::ChildAccount &account)
{
    // Tested before the lookup, so a caller without superuser rights gets EPERM whatever the name
    // or password.
    if (::geteuid() != 0)
        return EPERM;
    if (!platform::LookUpAccount(user, account))
        return platform::kErrorLogonFailure;
    return platform::CheckAccountPassword(PamServiceName(), user, password);
}

} // namespace

ExecWaitTimings &ExecWaitTimingsRef()
{
    static ExecWaitTimings timings;
    return timings;
}

QString PamServiceName()
{
    return InstallSetting(QStringLiteral("PamService"), QStringLiteral("login"));
}

QString DecodePipeText(const QByteArray &bytes)
{
    const auto encoding = QStringConverter::encodingForData(bytes);
    QStringDecoder decoder(encoding.value_or(QStringConverter::Utf8));
    return decoder.decode(bytes);
}

void GetTextFromPipe(platform::Child &child, QString &text, QString &error)
{
    text.clear();
    error.clear();
    // An exception while draining or decoding ends up as text in error, so the caller tells
    // failure from empty output by error alone.
    try {
        child.Drain();
        text = DecodePipeText(child.Output());
    } catch (const std::exception &e) {
        error = QString::fromLocal8Bit(e.what());
    }
}

void ExecAndWait_AsUser(const QString &user, const QString &, const QString &password, const QString &commandLine,
                        int rounds, QString &output, int, const std::atomic<bool> &cancel, int &exitCode,
                        QString &state)
{
    state.clear();
    // Decided before output is cleared, since the request arrives in the same string that later
    // carries the result.
    const bool capture = output == QLatin1String("1") && rounds == 0;
    if (capture)
        output.clear();
    QStringList args = SplitCommandLine(commandLine);
    platform::ChildAccount account;
    platform::ChildOptions options;
    options.capture = capture;
    int code = args.isEmpty() ? EINVAL : 0;
    // A password without a user name also takes this way, so it is checked rather than silently
    // ignored.
    if (code == 0 && (!user.isEmpty() || !password.isEmpty())) {
        code = prepareAccount(user, password, account);
        options.account = &account;
    }
    platform::Child child;
    if (code == 0) {
        args[0] = ProgramHostPath(args[0]);
        code = child.Start(args, options);
    }
    if (code != 0) {
        state = QStringLiteral("(Code %1) ").arg(code) + MySysErrorMessage(code);
        return;
    }
    // An empty state means that the start succeeded; exitCode keeps the caller's value.
    if (rounds == -1)
        return;
    ExecState execState = ExecState::Running;
    // cancel is looked at only between rounds, so with the default timings it can take about 1050
    // ms to act. If it is set on entry, the program has been started but is not waited for.
    for (int waits = 0; !cancel;) {
        child.WaitForEnd(ExecWaitTimingsRef().pauseMs); // the pause, with the pipes kept empty
        if (child.WaitForEnd(ExecWaitTimingsRef().waitMs)) {
            execState = ExecState::Ended;
            break;
        }
        // With rounds 3 and the default timings the call gives up after about 3 * (50 + 1000) =
        // 3150 ms; with 0 nothing is counted.
        if (rounds > 0 && ++waits >= rounds)
            break;
    }
    state = execStateText(execState);
    exitCode = child.Ended() ? child.ExitCode() : platform::kStillActive;
    if (capture) {
        QString error;
        GetTextFromPipe(child, output, error);
        if (!error.isEmpty())
            state = QStringLiteral("GetTextFromPipe error: ") + error;
    }
}
