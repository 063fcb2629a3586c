/*
 * Turns a SIGTERM or an application quit into a call of the handler the main window registers. The
 * signal handler only writes a byte to a socket pair; a notifier on the other end wakes the event
 * loop, where onEndSignal does the real work. TQuitWatcher covers the other path and shares the
 * same handler object. WatchSessionEnd can follow an earlier InstallEndSignal: it then just fills
 * the globals that onEndSignal checks at delivery.
 */
#include "main/SessionEnd.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/diagnostics/TraceLog.h"
#include "main/MainFrm.h"
#include "main/StartFlags.h"

#include <QGuiApplication>
#include <QPointer>
#include <QSessionManager>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_termPipe[2] = {-1, -1};

// Runs in signal context, where locks and allocation are forbidden, so it keeps to write(), which
// is async-signal-safe.
void onSigterm(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_termPipe[1], &byte, 1);
}

// Sees the application's quit before the windows are closed for it.
class TQuitWatcher : public QObject {
public:
    TQuitWatcher(QObject *context, std::shared_ptr<std::function<qint64(qintptr)>> handler)
        : QObject(context), handler_(std::move(handler))
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit)
            endFromOutside();
        // The base class returns false, so the quit still goes on after the handler has run.
        return QObject::eventFilter(watched, event);
    }
    // A quit the window did not ask for: the session ends.
    void endFromOutside()
    {
        // Both the Quit event and aboutToQuit lead here, the latter also after onEndSignal's
        // exit(0); the flag keeps a finished clean-up from being started again.
        if (GV.IsMyCleanedUpAlready)
            return;
        TraceLog(QStringLiteral("Session end: the application is asked to quit"));
        gStart.endRequested = true;
        (*handler_)(kEndSessionLogoff);
    }

private:
    std::shared_ptr<std::function<qint64(qintptr)>> handler_;
};

// The window's handler of SIGTERM while its context lives; before that the
// start-up's own ending.
QPointer<QObject> g_windowContext;
// Outlives the window, so it may be called only while g_windowContext is not null.
std::shared_ptr<std::function<qint64(qintptr)>> g_windowHandler;

void onEndSignal()
{
    char byte = 0;
    [[maybe_unused]] const ssize_t n = ::read(g_termPipe[0], &byte, 1);
    gStart.endRequested = true;
    if (g_windowContext && g_windowHandler)
        (*g_windowHandler)(0);
    else
        TraceLog(QStringLiteral("Session end: SIGTERM before the main window is up; the start ends and lets go of "
                                "the lock and the hand-over channel"));
    // Every loop ends, a modal window's too: nothing waits for an answer any more.
    QCoreApplication::exit(0);
}

} // namespace

void InstallEndSignal()
{
    if (g_termPipe[0] >= 0)
        return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_termPipe) != 0) {
        TraceLog(QStringLiteral("<<< Session end: no channel for SIGTERM: ") + QString::fromLocal8Bit(strerror(errno)));
        // Leaving before sigaction keeps SIGTERM's previous action.
        return;
    }
    ::fcntl(g_termPipe[1], F_SETFL, O_NONBLOCK);
    // Delivery needs a running event loop: a SIGTERM during blocking start-up work waits in the
    // socket until a loop runs.
    auto *notifier = new QSocketNotifier(g_termPipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, onEndSignal);
    struct sigaction sa = {};
    sa.sa_handler = onSigterm;
    sigemptyset(&sa.sa_mask);
    // Interrupted system calls that can be restarted resume instead of failing with EINTR.
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, nullptr);
}

void WatchSessionEnd(QObject *context, std::function<qint64(qintptr lParam)> handler)
{
    auto shared = std::make_shared<std::function<qint64(qintptr)>>(std::move(handler));
    auto *quit = new TQuitWatcher(context, shared);
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, quit, [quit] { quit->endFromOutside(); });
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        QObject::connect(app, &QGuiApplication::commitDataRequest, context, [](QSessionManager &) {
            TraceLog(QStringLiteral("Session manager: save request (a checkpoint or the session's end)"));
        });
    g_windowContext = context;
    g_windowHandler = std::move(shared);
    InstallEndSignal();
}
