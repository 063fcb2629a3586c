#include "remote/AccessStrings.h"
#include "remote/NetBrowseWorker.h"
#include "support/FtpServers.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QSignalSpy>
#include <QThread>
#include <gtest/gtest.h>

namespace {
QString workerFtpAccess(const PyFtpServer &server)
{
    TFTPAccess a;
    a.Address = QStringLiteral("127.0.0.1");
    a.Port = QString::number(server.port());
    a.Login = PyFtpServer::user();
    a.Password = PyFtpServer::password();
    a.Timeout = 5;
    return PackFTPAccess(a);
}
} // namespace

TEST(NetBrowseWorker, ListsOnItsThreadAndReportsThroughSignals)
{
    PyFtpServer server;
    ASSERT_TRUE(server.start());
    ASSERT_TRUE(QDir(server.tree()).mkpath(QStringLiteral("one/two")));
    HandToServers(server.tree());

    auto *worker = new TNetBrowseWorker(MakeNetBrowseClient(ckFTP));
    QSignalSpy listed(worker, &TNetBrowseWorker::Listed);
    QSignalSpy finished(worker, &TNetBrowseWorker::Finished);
    QStringList lines;
    QObject::connect(worker, &TNetBrowseWorker::Log, worker, [&lines](const QString &text, bool) {
        EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
        lines << text;
    });
    ASSERT_TRUE(worker->ConnectAndList(workerFtpAccess(server), QString()));
    EXPECT_FALSE(worker->Expand(QStringLiteral("/one"))); // one operation at a time
    ASSERT_TRUE(finished.wait(15000));
    ASSERT_EQ(listed.size(), 1);
    EXPECT_TRUE(listed[0][2].toBool()) << lines.join('\n').toStdString();
    EXPECT_EQ(listed[0][1].value<QList<TNetRec>>().size(), 1);
    EXPECT_FALSE(lines.isEmpty());

    ASSERT_TRUE(worker->Expand(QStringLiteral("/one")));
    ASSERT_TRUE(finished.wait(15000));
    EXPECT_TRUE(listed[1][2].toBool());
    EXPECT_FALSE(listed[1][3].toBool());

    // Cancelled at once: the listing is not reported as done, and the worker
    // goes away only after its call returned.
    QPointer<TNetBrowseWorker> alive(worker);
    ASSERT_TRUE(worker->ConnectAndList(workerFtpAccess(server), QString()));
    worker->Dispose();
    for (int i = 0; i < 300 && alive; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(10);
    }
    EXPECT_FALSE(alive);
    ASSERT_EQ(listed.size(), 3);
    EXPECT_FALSE(listed[2][2].toBool());
    EXPECT_TRUE(finished.last()[0].toBool());
}
