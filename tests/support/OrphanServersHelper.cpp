// Starts a test server and the private bus with the systemd stand-in,
// prints their process ids on one line, then ends at once without running a
// destructor, as a test program that crashed would (folder for the stand-in's
// units as its argument). ChildProcessesTest checks that all of them end too.
#include "support/SystemdStandIn.h"
#include "support/TestServer.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    auto *server = new TestServer;
    const quint16 port = TestServer::FreePort();
    if (!server->start(PythonProgram(),
                       {QStringLiteral("-m"), QStringLiteral("http.server"), QStringLiteral("--bind"),
                        QStringLiteral("127.0.0.1"), QString::number(port)},
                       port)) {
        std::fprintf(stderr, "server: %s\n", server->log().toLocal8Bit().constData());
        return 3;
    }
    auto *bus = new SystemdStandIn(QString::fromLocal8Bit(argv[1]));
    if (!bus->startError().isEmpty()) {
        std::fprintf(stderr, "bus: %s\n", bus->startError().toLocal8Bit().constData());
        return 4;
    }
    std::printf("%lld %lld %lld\n", server->id(), bus->busProcessId(), bus->standInProcessId());
    std::fflush(stdout);
    std::_Exit(0);
}
