#include "LoopbackAccess.h"
#include "remote/AccessStrings.h"
#include "remote/NetBrowseModel.h"
#include "remote/NetBrowseSession.h"
#include "remote/NetBrowseWorker.h"
#include "remote/RemoteClient.h"
#include "support/DavServers.h"
#include "support/FtpServers.h"
#include "support/SshServers.h"
#include "support/TempDir.h"
#include "support/TestCA.h"
#include "support/TestInstallation.h"
#include "support/TestServer.h"
#include "remote/WebDAV.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QSignalSpy>
#include <QThread>
#include <QFile>
#include <gtest/gtest.h>

namespace {
struct BrowseLog {
    QStringList lines, red;
    NetLogFn fn()
    {
        return [this](const QString &text, bool isError) {
            lines << text;
            if (isError)
                red << text;
        };
    }
};

QString pyFtpAccess(const PyFtpServer &server)
{
    return LoopbackFTPAccess(server.port(), PyFtpServer::user(), PyFtpServer::password());
}

QStringList childNames(const TNetBrowseNode *node)
{
    QStringList names;
    for (const auto &c : node->Children)
        names << c->Data.Name;
    return names;
}
} // namespace

TEST(NetBrowseSession, FTPStatusLines)
{
    EXPECT_EQ(FTPStatusLine(true, QStringLiteral("230 Login ok")), QStringLiteral("<- 230 Login ok"));
    EXPECT_EQ(FTPStatusLine(false, QStringLiteral("CWD /")), QStringLiteral("-> CWD /"));
    EXPECT_EQ(FTPStatusLine(false, QStringLiteral("PASS pw")), QStringLiteral("PASS *******"));
}

TEST(NetBrowseSession, FTPConnectListExpandCreateAndLostServer)
{
    PyFtpServer server;
    ASSERT_TRUE(server.start());
    const QString tree = server.tree();
    ASSERT_TRUE(QDir(tree).mkpath(QStringLiteral("Docs/inner")));
    ASSERT_TRUE(QDir(tree).mkpath(QStringLiteral("empty")));
    QFile file(tree + QStringLiteral("/a.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    HandToServers(tree);

    std::unique_ptr<TNetBrowseClient> client = MakeNetBrowseClient(ckFTP);
    ASSERT_TRUE(client);
    BrowseLog log;
    std::atomic<bool> cancel{false};
    client->Log = log.fn();
    client->Cancel = &cancel;

    QString folder;
    QList<TNetRec> files;
    ASSERT_TRUE(NetBrowseConnectAndList(*client, pyFtpAccess(server), QString(), folder, files))
        << log.lines.join('\n').toStdString();
    EXPECT_EQ(folder, QStringLiteral("/"));
    const QString all = log.lines.join('\n');
    EXPECT_TRUE(all.contains(QStringLiteral("127.0.0.1"))) << all.toStdString();
    EXPECT_TRUE(log.lines.contains(QString(36, QLatin1Char('-'))));
    EXPECT_TRUE(log.lines.filter(QStringLiteral("PASS ")).size() == 1 &&
                log.lines.filter(QStringLiteral("PASS "))[0].startsWith(QStringLiteral("PASS ***")));
    EXPECT_FALSE(all.contains(PyFtpServer::password()));
    EXPECT_TRUE(log.lines.last().endsWith(QStringLiteral("\"/\"  - OK"))) << log.lines.last().toStdString();
    EXPECT_TRUE(log.red.isEmpty());

    TNetBrowseModel model;
    TNetBrowseNode *root = model.SetRoot(folder, otFolder);
    model.FillChildren(root, files, false);
    EXPECT_EQ(childNames(root), (QStringList{"Docs", "empty"}));
    TNetBrowseNode *docs = root->Children[0].get();
    TNetBrowseNode *empty = root->Children[1].get();

    ASSERT_TRUE(NetBrowseExpand(*client, docs->Data.FullPath, files));
    model.FillChildren(docs, files, false);
    EXPECT_EQ(childNames(docs), QStringList{"inner"});
    EXPECT_EQ(docs->Children[0]->Data.FullPath, QStringLiteral("/Docs/inner"));
    ASSERT_TRUE(NetBrowseExpand(*client, empty->Data.FullPath, files));
    EXPECT_FALSE(model.FillChildren(empty, files, false));
    EXPECT_FALSE(empty->Data.IsHasChildren);

    // A folder below the walks' deepest level is not listed.
    const QString deep = QStringLiteral("/d").repeated(kRemoteWalkMaxDepth + 1);
    EXPECT_FALSE(NetBrowseExpand(*client, deep, files));
    EXPECT_EQ(log.red, QStringList{RemoteTooDeepText(deep)});
    log.red.clear();

    // A new folder lands on the server's disk.
    EXPECT_EQ(client->CreateFolder(NetBrowseChildPath(docs->Data.FullPath, QStringLiteral("made"))), QString());
    EXPECT_TRUE(QDir(tree + QStringLiteral("/Docs/made")).exists());

    // The server goes away during an expansion: red lines, then Connect works against a started server.
    server.stop();
    log.red.clear();
    EXPECT_FALSE(NetBrowseExpand(*client, QStringLiteral("/Docs/inner"), files));
    ASSERT_EQ(log.red.size(), 2) << log.lines.join('\n').toStdString();
    EXPECT_TRUE(log.red[0].contains(QStringLiteral("/Docs/inner"))) << log.red[0].toStdString();
    EXPECT_EQ(log.red[1], QStringLiteral("Connection broken."));

    ASSERT_TRUE(server.start());
    log.red.clear();
    EXPECT_TRUE(NetBrowseConnectAndList(*client, pyFtpAccess(server), QStringLiteral("/"), folder, files))
        << log.red.join('\n').toStdString();
    client->Close();
}

TEST(NetBrowseSession, FTPWrongPasswordLogsRedLine)
{
    PyFtpServer server;
    ASSERT_TRUE(server.start());
    TFTPAccess a = ParseFTPAccess(pyFtpAccess(server));
    a.Password = QStringLiteral("wrong-pw");
    std::unique_ptr<TNetBrowseClient> client = MakeNetBrowseClient(ckFTP);
    BrowseLog log;
    client->Log = log.fn();
    QString folder;
    QList<TNetRec> files;
    EXPECT_FALSE(NetBrowseConnectAndList(*client, PackFTPAccess(a), QString(), folder, files));
    ASSERT_EQ(log.red.size(), 1);
    EXPECT_TRUE(log.red[0].contains(QStringLiteral(", ErrorText: 530"))) << log.red[0].toStdString();
    EXPECT_FALSE(log.lines.join('\n').contains(QStringLiteral("wrong-pw")));
    EXPECT_FALSE(MakeNetBrowseClient(7));
}

TEST(NetBrowseSession, SFTPStartsInTheStoredFolder)
{
    TestDir dir;
    TestInstallation installation(dir);
    AsyncSshServer server;
    ASSERT_TRUE(server.start(QStringLiteral("tester"), QStringLiteral("pw"))) << server.log().toStdString();
    ASSERT_TRUE(QDir(server.tree()).mkpath(QStringLiteral("data/b")));
    ASSERT_TRUE(QDir(server.tree()).mkpath(QStringLiteral("data/A")));
    HandToServers(server.tree());
    TSFTPAccess a;
    a.Address = QStringLiteral("127.0.0.1");
    a.Port = QString::number(server.port());
    a.Login = QStringLiteral("tester");
    a.Password = QStringLiteral("pw");
    a.Folder = QStringLiteral("/data");
    a.Timeout = 10;
    const QString access = PackSFTPAccess(a);
    ASSERT_FALSE(access.contains(QStringLiteral("/data"))); // stored scrambled

    std::unique_ptr<TNetBrowseClient> client = MakeNetBrowseClient(ckSFTP);
    BrowseLog log;
    client->Log = log.fn();
    QString folder;
    QList<TNetRec> files;
    ASSERT_TRUE(NetBrowseConnectAndList(*client, access, QString(), folder, files)) << log.lines.join('\n').toStdString();
    EXPECT_EQ(folder, QStringLiteral("/data"));
    EXPECT_TRUE(log.lines.contains(QStringLiteral("SSH connected")));
    EXPECT_TRUE(log.lines.contains(QStringLiteral("SFTP connected")));
    TNetBrowseModel model;
    TNetBrowseNode *root = model.SetRoot(folder, otFolder);
    model.FillChildren(root, files, true);
    EXPECT_EQ(childNames(root), (QStringList{"A", "b"}));
    EXPECT_EQ(client->CreateFolder(QStringLiteral("/data/b/new")), QString());
    EXPECT_TRUE(QDir(server.tree() + QStringLiteral("/data/b/new")).exists());
    ASSERT_TRUE(NetBrowseExpand(*client, QStringLiteral("/data/b"), files));
    EXPECT_EQ(files.size(), 1);
    client->Close();

    // A wrong password: the red line, and the next attempt works.
    a.Password = QStringLiteral("bad");
    log.red.clear();
    EXPECT_FALSE(NetBrowseConnectAndList(*client, PackSFTPAccess(a), QString(), folder, files));
    ASSERT_EQ(log.red.size(), 1);
    EXPECT_TRUE(log.red[0].contains(QStringLiteral("SSH"))) << log.red[0].toStdString();
    EXPECT_TRUE(NetBrowseConnectAndList(*client, access, QStringLiteral("/"), folder, files));
}

TEST(NetBrowseSession, WebDAVAndCloudMailListAgainstApache)
{
    TestDir dir;
    TestInstallation installation(dir);
    TestCA ca;
    ASSERT_TRUE(ca.ok()) << ca.error().toStdString();
    const TestCA::Server cert = ca.serverCertificate(QStringLiteral("dav"), {});
    dir.write(QStringLiteral("VarnokBackup.conf"), "[Settings]\nExtraCAFile=" + ca.caFile().toUtf8() + "\n");
    ApacheDavServer apache;
    ASSERT_TRUE(apache.start(cert.certFile, cert.keyFile, QStringLiteral("user"), QStringLiteral("pa ss")))
        << apache.log().toStdString();
    ASSERT_TRUE(QDir(apache.tree()).mkpath(QStringLiteral("top/inner")));
    ASSERT_TRUE(QDir(apache.tree()).mkpath(QStringLiteral("empty")));
    HandToServers(apache.tree());
    const QString dav = LoopbackWebDAVAccess(apache.port(), QStringLiteral("user"), QStringLiteral("pa ss"));

    for (int kind : {ckWebDAV, ckCloudMail}) {
        std::unique_ptr<TNetBrowseClient> client = MakeNetBrowseClient(kind);
        BrowseLog log;
        client->Log = log.fn();
        QString folder;
        QList<TNetRec> files;
        ASSERT_TRUE(NetBrowseConnectAndList(*client, dav, QString(), folder, files))
            << log.lines.join('\n').toStdString();
        EXPECT_TRUE(log.lines[0].contains(client->KindName())) << log.lines[0].toStdString();
        TNetBrowseModel model;
        TNetBrowseNode *root = model.SetRoot(folder, otFolder);
        model.FillChildren(root, files, false);
        EXPECT_EQ(childNames(root), (QStringList{"empty", "top"}));
        ASSERT_TRUE(NetBrowseExpand(*client, QStringLiteral("/empty"), files));
        EXPECT_FALSE(model.FillChildren(root->Children[0].get(), files, false));
        log.red.clear();
        EXPECT_FALSE(NetBrowseExpand(*client, QStringLiteral("/missing"), files));
        ASSERT_EQ(log.red.size(), 1) << log.red.join('\n').toStdString();
        EXPECT_TRUE(log.red[0].contains(QStringLiteral("ResponseCode=404"))) << log.red[0].toStdString();
    }
    std::unique_ptr<TNetBrowseClient> client = MakeNetBrowseClient(ckWebDAV);
    BrowseLog log;
    client->Log = log.fn();
    QString folder;
    QList<TNetRec> files;
    ASSERT_TRUE(NetBrowseConnectAndList(*client, dav, QString(), folder, files));
    EXPECT_EQ(client->CreateFolder(QStringLiteral("/top/made")), QString());
    EXPECT_TRUE(QDir(apache.tree() + QStringLiteral("/top/made")).exists());
}

TEST(NetBrowseSession, YandexDiskListsThroughTheStandIn)
{
    TestDir dir;
    TestInstallation installation(dir);
    TestCA ca;
    ASSERT_TRUE(ca.ok()) << ca.error().toStdString();
    const TestCA::Server cert = ca.serverCertificate(QStringLiteral("yd"), {QStringLiteral("other.localhost")});
    TestServer server;
    const QString disk = server.folder() + QStringLiteral("/disk");
    ASSERT_TRUE(QDir().mkpath(disk + QStringLiteral("/Photos/2020")));
    ASSERT_TRUE(QDir().mkpath(disk + QStringLiteral("/Docs")));
    HandToServers(disk);
    const quint16 port = TestServer::FreePort();
    ASSERT_TRUE(StartYandexStandIn(server, cert, port, disk, QStringLiteral("other.localhost")))
        << server.log().toStdString();
    dir.write(QStringLiteral("VarnokBackup.conf"), "[Settings]\nExtraCAFile=" + ca.caFile().toUtf8() +
                                                       "\nYandexDiskEndpoint=127.0.0.1:" + QByteArray::number(port) +
                                                       "\n");
    std::unique_ptr<TNetBrowseClient> client = MakeNetBrowseClient(ckYandex);
    BrowseLog log;
    client->Log = log.fn();
    QString folder;
    QList<TNetRec> files;
    ASSERT_TRUE(NetBrowseConnectAndList(*client, QStringLiteral("login=tester#access_token=good-token#getdate=45000"),
                                        QString(), folder, files))
        << log.lines.join('\n').toStdString();
    TNetBrowseModel model;
    TNetBrowseNode *root = model.SetRoot(folder, otFolder);
    model.FillChildren(root, files, false);
    EXPECT_EQ(childNames(root), (QStringList{"Docs", "Photos"}));
    ASSERT_TRUE(NetBrowseExpand(*client, QStringLiteral("/Photos"), files));
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(client->CreateFolder(QStringLiteral("/Docs/new")), QString());
    EXPECT_TRUE(QDir(disk + QStringLiteral("/Docs/new")).exists());
}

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
    ASSERT_TRUE(worker->ConnectAndList(pyFtpAccess(server), QString()));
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
    ASSERT_TRUE(worker->ConnectAndList(pyFtpAccess(server), QString()));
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
