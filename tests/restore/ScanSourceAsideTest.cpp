// The preview's look at the previous backup's place runs on a worker behind
// the busy panel: a server that accepts and then stays silent no longer
// freezes the window, and Esc gives the look up at once.
#include "restore/ui/ScanSourceOpener.h"

#include "ui/BusyAside.h"
#include "foundation/text/QKError.h"
#include "catalogue/engine/RunSQLite.h"
#include "foundation/diagnostics/BusyPanel.h"
#include "foundation/text/StrUtils.h"
#include "foundation/text/Translate.h"
#include "platform/DriveTable.h"
#include "remote/AccessStrings.h"
#include "support/CatalogueFixture.h"
#include "support/TempDir.h"
#include "support/TestServer.h"
#include "ui/AsideWorkers.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTimer>
#include <gtest/gtest.h>
#include <mutex>

namespace {

void pressEscapeLater(QObject &window, int ms)
{
    QTimer::singleShot(ms, &window, [&window] {
        QCoreApplication::postEvent(&window, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    });
}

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
    ASSERT_TRUE(StartSilentServer(silent)) << silent.log().toStdString();
    const quint16 port = silent.port();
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
    pressEscapeLater(window, 1500);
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

namespace {

class ScanSourceAsideSaved : public CatalogueTest {
protected:
    // Lines of the silent server's log that are the word.
    static int count(const TestServer &server, const QString &word)
    {
        return int(server.log().split(QLatin1Char('\n')).filter(word).size());
    }
    // Waits (running the events) until done(), at most a generous bound.
    static bool eventually(const std::function<bool()> &done)
    {
        QElapsedTimer clock;
        clock.start();
        while (!done()) {
            if (clock.elapsed() > 60000)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return true;
    }
};

} // namespace

// A place on a saved connection whose server accepts and never answers,
// for each kind of client: the connection is read from the catalogue
// before the worker starts (the catalogue is held by this thread meanwhile,
// so a worker that read it would never reach the server), Esc cancels the
// worker itself (it ends long before the server's time-outs, 500 s, and
// closes its connection), and the program's clean-up finds it ended.
TEST_F(ScanSourceAsideSaved, CancelledLookOfASavedConnectionEndsItsWorker)
{
    TestServer silent;
    ASSERT_TRUE(StartSilentServer(silent)) << silent.log().toStdString();
    const quint16 port = silent.port();
    TFTPAccess ftp;
    ftp.Address = QStringLiteral("127.0.0.1");
    ftp.Port = QString::number(port);
    ftp.Login = QStringLiteral("anonymous");
    ftp.Password = QStringLiteral("guest");
    ftp.Timeout = 500;
    TSFTPAccess sftp;
    sftp.Address = QStringLiteral("127.0.0.1");
    sftp.Port = QString::number(port);
    sftp.Login = QStringLiteral("user");
    sftp.Password = QStringLiteral("secret");
    sftp.Timeout = 500;
    TWebDAVAccess dav;
    dav.Address = QStringLiteral("127.0.0.1");
    dav.Port = QString::number(port);
    dav.Login = QStringLiteral("user");
    dav.Password = QStringLiteral("secret");
    dav.Timeout = 500;
    const struct {
        const char *name;
        int kind;
        QString access;
    } cases[] = {{"FTP", ckFTP, PackFTPAccess(ftp)}, {"SFTP", ckSFTP, PackSFTPAccess(sftp)}, {"WebDAV", ckWebDAV, PackWebDAVAccess(dav)}};
    int id = 40;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ++id;
        ASSERT_TRUE(RunSQLite(cn_.get(),
                              QStringLiteral("INSERT INTO Connections (id, DataType, AccessParam, Description) VALUES (%1, %2, %3, 'silent')")
                                  .arg(id)
                                  .arg(c.kind)
                                  .arg(InQuote(c.access)),
                              true, false));
        const TStoragePath place{QStringLiteral("/backup/prev/"), quint8(c.kind), QStringLiteral("@%1;").arg(id), 0};
        const int before = count(silent, QStringLiteral("ACCEPTED"));
        QObject window;
        bool escaped = false;
        QElapsedTimer clock;
        clock.start();
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (!escaped && (count(silent, QStringLiteral("ACCEPTED")) > before || clock.elapsed() > 60000)) {
                escaped = true;
                pressEscapeLater(window, 0);
            }
        });
        watch.start(20);
        TPlaceLook seen;
        {
            const std::lock_guard<std::recursive_timed_mutex> held(cn_->Mutex());
            seen = LookAtPlaceAside(place, false);
        }
        watch.stop();
        EXPECT_GT(count(silent, QStringLiteral("ACCEPTED")), before) << "the worker never reached the server";
        EXPECT_EQ(seen.Found, 2);
        EXPECT_EQ(seen.Error, Tr(QStringLiteral("[284]Операция была отменена")));
        EXPECT_TRUE(WaitAsideWorks(120000)) << "the cancelled worker still waits for its server";
        EXPECT_TRUE(eventually([&] {
            return count(silent, QStringLiteral("CLOSED")) == count(silent, QStringLiteral("ACCEPTED"));
        })) << silent.log().toStdString();
    }
}

// A work that raises leaves a trace line with its name and message.
TEST_F(ScanSourceAsideSaved, FailingWorkIsTraced)
{
    BusyPanelRecorder panel;
    EXPECT_TRUE(RunAsideWithBusyPanel(QStringLiteral("FailingLook"), QStringLiteral("wait"),
                                      [](const std::atomic<bool> &) { throw QKError(QStringLiteral("no such place")); }));
    EXPECT_TRUE(WaitAsideWorks(60000));
    EXPECT_TRUE(trace().contains(QStringLiteral("<<< FailingLook: no such place"))) << trace().toStdString();
}
