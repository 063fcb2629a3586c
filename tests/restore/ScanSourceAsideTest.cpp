// The preview's look at the previous backup's place runs on a worker behind
// the busy panel: a server that accepts and then stays silent no longer
// freezes the window, and Esc gives the look up at once.
#include "restore/ui/ScanSourceOpener.h"

#include "foundation/diagnostics/BusyPanel.h"
#include "foundation/text/Translate.h"
#include "platform/DriveTable.h"
#include "remote/AccessStrings.h"
#include "support/TempDir.h"
#include "support/TestServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

class BusyPanelRecorder {
public:
    BusyPanelRecorder()
    {
        SetBusyPanelHandler({[this](bool, const QString &caption) { calls << QStringLiteral("on ") + caption.trimmed(); },
                             [this](const QString &text) { calls << QStringLiteral("footer ") + text; },
                             [this] { calls << QStringLiteral("off"); }});
    }
    ~BusyPanelRecorder() { SetBusyPanelHandler({}); }
    QStringList calls;
};

} // namespace

TEST(ScanSourceAside, SilentServerLeavesTheWindowLiveAndEscGivesTheLookUp)
{
    TestServer silent;
    const quint16 port = TestServer::FreePort();
    ASSERT_TRUE(silent.start(PythonProgram(), {SupportScript(QStringLiteral("silent_server.py")), QStringLiteral("--port"),
                                               QString::number(port)},
                             port, QStringLiteral("READY")))
        << silent.log().toStdString();
    TFTPAccess access;
    access.Address = QStringLiteral("127.0.0.1");
    access.Port = QString::number(port);
    access.Login = QStringLiteral("anonymous");
    access.Password = QStringLiteral("guest");
    access.Timeout = 500; // each read of the greeting may wait this long
    const TStoragePath place{QStringLiteral("/backup/prev/"), quint8(ckFTP), PackFTPAccess(access), 0};

    BusyPanelRecorder panel;
    QObject window;
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start(20);
    QTimer::singleShot(1500, &window, [&window] {
        QCoreApplication::postEvent(&window, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    });
    QElapsedTimer clock;
    clock.start();
    const TPlaceLook seen = LookAtPlaceAside(place, false);
    EXPECT_LT(clock.elapsed(), 60000);
    EXPECT_GE(ticks, 10) << "the window's events ran during the look";
    EXPECT_EQ(seen.Found, 2);
    EXPECT_EQ(seen.Error, Tr(QStringLiteral("[284]Операция была отменена")));
    EXPECT_EQ(panel.calls, QStringList({QStringLiteral("on ") + Tr(QStringLiteral("[80]Пожалуйста, подождите ...")),
                                        QStringLiteral("footer ") + Tr(QStringLiteral("[1]ESC - отмена")), QStringLiteral("off")}));

    // A place that answers: the worker's own result comes back.
    TestDir dir;
    dir.write(QStringLiteral("prev/a.txt"), "a");
    const TStoragePath local{platform::FromHostPath(dir.file(QStringLiteral("prev"))), quint8(ckLocal), QString(), 0};
    const TPlaceLook found = LookAtPlaceAside(local, false);
    EXPECT_EQ(found.Found, 1) << found.Error.toStdString();
    EXPECT_FALSE(found.IsEmpty);
    EXPECT_EQ(found.Error, QString());
}
