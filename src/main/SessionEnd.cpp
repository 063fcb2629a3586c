#include "main/SessionEnd.h"
#include "main/MainFrm.h"

#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_termPipe[2] = {-1, -1};

void onSigterm(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_termPipe[1], &byte, 1);
}

} // namespace

void WatchSessionEnd(QObject *context, std::function<qint64(qintptr lParam)> handler)
{
    auto shared = std::make_shared<std::function<qint64(qintptr)>>(std::move(handler));
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        QObject::connect(app, &QGuiApplication::commitDataRequest, context,
                         [shared](QSessionManager &) { (*shared)(kEndSessionLogoff); });

    if (g_termPipe[0] < 0) {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_termPipe) != 0)
            return;
        ::fcntl(g_termPipe[1], F_SETFL, O_NONBLOCK);
        struct sigaction sa = {};
        sa.sa_handler = onSigterm;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        ::sigaction(SIGTERM, &sa, nullptr);
    }
    auto *notifier = new QSocketNotifier(g_termPipe[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [shared] {
        char byte = 0;
        [[maybe_unused]] const ssize_t n = ::read(g_termPipe[0], &byte, 1);
        (*shared)(0);
        QCoreApplication::exit(0);
    });
}
