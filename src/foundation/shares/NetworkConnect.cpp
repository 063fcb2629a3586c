/*
 * Connects and disconnects network shares and words the failures for the user. ConnectToShare runs
 * NetworkConnect on a TNetworkConnectThread and waits for it; NetworkConnect splits the path and
 * the access parameter, lets WNetConnect do the connecting and builds the longer text from its
 * error. Failures travel as text through reference parameters, and an empty text means success.
 * The failedShares list belongs to the caller, who must pass the same list again for a failed
 * share to be skipped.
 */
#include "foundation/shares/NetworkConnect.h"

#include "foundation/diagnostics/Diagnostics.h"
#include "foundation/diagnostics/TraceLog.h"
#include "foundation/files/NetShares.h"
#include "foundation/files/PathText.h"
#include "foundation/stored/StoredTexts.h"
#include "foundation/text/CommonStrings.h"
#include "foundation/text/MessageFormat.h"
#include "foundation/text/Translate.h"
#include "platform/ShareConnect.h"
#include "platform/SystemCodes.h"

#include <QCoreApplication>
#include <exception>

namespace {

QString uncShareName(const QString &computer, const QString &share)
{
    return QStringLiteral("\\\\") + computer + QLatin1Char('\\') + share;
}

QString exceptionText(const std::exception &e)
{
    return QString::fromLocal8Bit(e.what());
}

// The skip text of a path: the folder text for mode 1, the file text otherwise.
QString skippedText(const QString &path, int mode)
{
    return mode == 1 ? Format(Tr(QStringLiteral("[78]Папка \"%s\" пропущена.")), path)
                     : Format(FileSkipped_st, path);
}

// The failed share that holds the path, compared by whole share names.
bool onFailedShare(const QString &lowerPath, const QStringList &failedShares)
{
    // The character after the share name decides: "\\pc\data" holds "\\pc\data\x" but not
    // "\\pc\data2\x". The comparison is case-sensitive, so both sides must come lower-cased.
    for (const QString &share : failedShares)
        if (lowerPath.startsWith(share)
            && (lowerPath.size() == share.size() || lowerPath[share.size()] == QLatin1Char('\\')))
            return true;
    return false;
}

} // namespace

void WNetConnect(const QString &, const QString &computer, const QString &share, const QString &login,
                 const QString &password, QString &error)
{
    error.clear();
    try {
        // A login without a password, or the reverse, is dropped, and both go on as empty texts.
        const bool withCredentials = !login.isEmpty() && !password.isEmpty();
        const platform::ShareConnectResult r = platform::ConnectShare(
            computer, share, withCredentials ? login : QString(), withCredentials ? password : QString());
        if (r.code == 0)
            return;
        // The share is already reachable under other credentials, so error stays empty and the
        // caller carries on as after a success.
        if (r.code == platform::kErrorSessionCredentialConflict) {
            TraceLog(QStringLiteral("WNetConnect warning: Code=%1, ").arg(r.code) + MySysErrorMessage(r.code));
            return;
        }
        if (r.code == platform::kErrorExtendedError)
            error = QStringLiteral("EXTENDED_ERROR: [") + r.provider + QStringLiteral("]:") + r.message;
        else
            error = QStringLiteral("(code %1) ").arg(r.code) + MySysErrorMessage(r.code);
        TraceLog(QStringLiteral("WNetConnect error to ") + uncShareName(computer, share) + QStringLiteral(", ") + error);
    } catch (const std::exception &e) {
        // A standard exception ends as error text too, so callers only have to test error.
        error = exceptionText(e);
    }
}

void WNetDisconnect(const QString &computer, const QString &share, QString &error)
{
    error.clear();
    // A share that is not connected is already in the wanted state and counts as success.
    auto failed = [](int code) { return code != 0 && code != platform::kErrorNotConnected; };
    auto describe = [](int code, const QString &message) {
        return QStringLiteral("Code=%1, ").arg(code) + (message.isEmpty() ? MySysErrorMessage(code) : message);
    };
    QString message;
    int code = platform::DisconnectShare(computer, share, false, message);
    if (!failed(code))
        return;
    TraceLog(QStringLiteral("WNetDisconnect warning: ") + describe(code, message));
    // The second attempt passes true instead of false and runs only after the first failed. The
    // first failure is just traced; error describes the second one alone.
    code = platform::DisconnectShare(computer, share, true, message);
    if (!failed(code))
        return;
    error = describe(code, message);
    TraceLog(QStringLiteral("WNetDisconnect error: ") + error);
}

void NetworkConnect(const QString &path, const QString &accessParam, bool errInOneString, QString &errorText,
                    bool isTestConnection)
{
    errorText.clear();
    QString computer, share, fullpath, login, password;
    CompAndShare(path, computer, share, fullpath);
    ParseAccessParam(accessParam, login, password);
    QString error;
    WNetConnect(QString(), computer, share, login, password, error); // reports through its error text only
    if (error.isEmpty()) {
        if (isTestConnection) {
            // A failed disconnect does not spoil a passed test; WNetDisconnect has traced it
            // already.
            QString ignored;
            WNetDisconnect(computer, share, ignored);
        }
        return;
    }
    // The same condition as in WNetConnect, so the text speaks of the given parameters only when
    // they were really used. This form is one line whatever errInOneString says; the flag chooses
    // only between the two forms below.
    if (!login.isEmpty() && !password.isEmpty())
        errorText = Format(Tr(QStringLiteral("[97]Не удалось получить доступ к \"%s\" с указанными параметрами")), path)
            + QLatin1Char(' ') + GetAccessParam_st(accessParam) + QLatin1Char(' ') + error;
    else if (errInOneString)
        errorText = Format(Tr(QStringLiteral("[1025]Не удалось получить доступ к \"%s\"")), path) + QStringLiteral(". ")
            + GetAccessParam_st(accessParam) + QLatin1Char(' ') + error;
    else
        errorText = Format(Tr(QStringLiteral("[1025]Не удалось получить доступ к \"%s\"")), path)
            + QStringLiteral(".\r\n") + error + QStringLiteral("\r\n\r\n")
            + Tr(QStringLiteral("[1016]Проверьте, правильно ли указан путь."));
}

TNetworkConnectThread::TNetworkConnectThread(bool suspended, const QString &fullpath, const QString &accessParam,
                                             bool errInOneString, bool isTestConnection)
    : FullPath(fullpath), AccessParam(accessParam), err_in_one_string(errInOneString),
      IsTestConnection(isTestConnection)
{
    // The start comes after the initialiser list because the new thread reads these fields at
    // once.
    if (!suspended)
        start();
}

TNetworkConnectThread::~TNetworkConnectThread()
{
    // A QThread must not be destroyed while it runs, and Execute still writes to this class's
    // fields. For a thread that was never started wait() returns at once.
    wait();
}

void TNetworkConnectThread::Execute()
{
    // An exception must not leave run(), so a standard one becomes ErrorText.
    try {
        QString error;
        NetworkConnect(FullPath, AccessParam, err_in_one_string, error, IsTestConnection);
        ErrorText = error;
    } catch (const std::exception &e) {
        ErrorText = exceptionText(e);
        TraceLog(QStringLiteral("<<< Error: TNetworkConnectThread exception: ") + ErrorText);
    }
    // Set last: the polling thread reads ErrorText as soon as it sees this flag, so an earlier
    // store would let both threads touch the string together.
    IsFinishedThread = true;
}

void WaitForNetworkConnectThread(TNetworkConnectThread &thread)
{
    QCoreApplication *app = QCoreApplication::instance();
    const bool mainThread = app && QThread::currentThread() == app->thread();
    // The thread must have been started before; a suspended one never sets the flag and this loop
    // would not end.
    while (!thread.IsFinishedThread) {
        if (mainThread)
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        QThread::msleep(5);
    }
    // The flag is set shortly before run() returns, so this waits for the real end of the thread.
    thread.wait();
}

void ConnectToShare(const QString &path, const QString &accessParam, int mode, QString &warning,
                    QStringList &failedShares)
{
    warning.clear();
    if (!IsUNCpath(path))
        return;
    // This test comes before the thread is made, so a dead share costs its waiting time once and
    // not again for each path on it.
    if (onFailedShare(path.toLower(), failedShares)) {
        if (mode == 1 || mode == 2)
            warning = QStringLiteral("Warning: ") + skippedText(path, mode);
        return;
    }
    TNetworkConnectThread thread(true, path, accessParam, true, false);
    thread.Resume();
    WaitForNetworkConnectThread(thread);
    const QString error = thread.ErrorText;
    if (error.isEmpty())
        return;
    warning = QStringLiteral("Warning:  ") + error + QStringLiteral(".  ") + skippedText(path, mode);
    QString computer, share, fullpath;
    CompAndShare(path, computer, share, fullpath);
    // Stored lower-cased to suit onFailedShare: after "\\PC\Data\a" failed the list holds
    // "\\pc\data", and "\\pc\DATA\b" is then skipped.
    failedShares.append(uncShareName(computer, share).toLower());
}
