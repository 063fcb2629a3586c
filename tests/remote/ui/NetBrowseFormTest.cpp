// The remote folder browser driven through its widgets offscreen, on a real
// catalogue with saved connections, against the test servers: pyftpdlib,
// asyncssh, apache with WebDAV (also as Cloud Mail) and the Yandex Disk
// stand-in. Message boxes are recorded and answered.
#include "../LoopbackAccess.h"
#include "support/BoxRecorder.h"
#include "support/CatalogueBuilder.h"
#include "support/DavServers.h"
#include "support/FakeTranslation.h"
#include "support/FtpServers.h"
#include "support/ModalDriver.h"
#include "support/QtPrinters.h"
#include "support/SshServers.h"
#include "support/TempDir.h"
#include "support/TestCA.h"
#include "support/TestInstallation.h"
#include "support/TestServer.h"
#include "support/TestShots.h"

#include "catalogue/stores/Params.h"
#include "catalogue/engine/SQLiteConnection.h"
#include "catalogue/engine/SQLiteQuery.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/stored/StoredTexts.h"
#include "foundation/text/Scramble.h"
#include "remote/AccessStrings.h"
#include "remote/FTPSend.h"
#include "remote/NetBrowseWorker.h"
#include "remote/ui/FTPSettingsFrm.h"
#include "remote/ui/NetBrowseFrm.h"
#include "remote/ui/NetFilesModel.h"
#include "ui/SettingsFrm.h"
#include "ui/SystemImageList.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>
#include <QTimer>
#include <QTreeView>

#include <memory>

namespace {

// For the gtest messages, which need std::string in UTF-8.
std::string browseStr(const QString &s) { return s.toStdString(); }

// An FTP peer that logs anyone in and then never answers a listing's
// commands, so that a listing hangs until the client gives up.
class StallingFtpPeer : public QObject {
public:
    // The slots run in the thread that created the peer. It can therefore answer only while that
    // thread's event loop turns, which the form's wait has to allow.
    StallingFtpPeer()
    {
        // No port is given, so the system picks a free one. Tests read it from port() for the
        // access string.
        server_.listen(QHostAddress::LocalHost);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            // The socket is a child of server_, so it is deleted with it at the latest.
            QTcpSocket *s = server_.nextPendingConnection();
            s->write("220 ready\r\n");
            connect(s, &QTcpSocket::readyRead, s, [s] {
                // Handles complete lines only. A command that arrived in part stays in the buffer
                // until more data comes.
                while (s->canReadLine()) {
                    // Four letters are enough to tell the commands apart: "USER u" gives "USER",
                    // while a shorter one such as "CWD /" gives "CWD" once the blank is trimmed.
                    const QByteArray command = s->readLine().left(4).trimmed().toUpper();
                    if (command == "USER")
                        s->write("331 password\r\n");
                    else if (command == "PASS")
                        s->write("230 in\r\n");
                    else if (command != "PASV" && command != "EPSV" && command != "LIST" && command != "MLSD")
                        s->write("200 ok\r\n");
                }
            });
        });
    }
    quint16 port() const { return server_.serverPort(); }

private:
    QTcpServer server_;
};

// Fixture of the browser tests. Beside the catalogue it loads the parameters, which setParam()
// changes, and the icons of the tree. Message boxes are recorded in boxes_, where tests read or
// clear them directly.
class NetBrowseFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ca_.ok()) << browseStr(ca_.error());
        writeSettings();
        cn_ = MakeTestCatalogue(dir_.file(QStringLiteral("VarnokBackup.tid")), CatalogueShape::Current);
        GV.cnSQLite = cn_.get();
        // The parameters come from the catalogue, so this has to follow its opening.
        LoadParams(cn_.get());
        AttachSystemImageList();
        // A global flag that an earlier test may have set. One test relies on finding it false.
        ConnectionsChanged = false;
    }
    void TearDown() override
    {
        // Drops the loaded parameters while the catalogue is still reachable, so that the next
        // test starts from its own.
        ClearParams();
        GV.cnSQLite = nullptr;
    }
    // Replaces the whole file. The extra text is appended inside [Settings], which is how the
    // Yandex test sets its endpoint.
    void writeSettings(const QByteArray &extra = {})
    {
        dir_.write(QStringLiteral("VarnokBackup.conf"), "[Settings]\nCatalogueKey=\"" + kTestKey.toUtf8() +
                                                            "\"\nExtraCAFile=" + ca_.caFile().toUtf8() + "\n" + extra);
    }
    // SetParam() reports through its last argument, and an empty text means success. It must run
    // before the form that should notice the value.
    static void setParam(const QString &name, const QString &value)
    {
        QString error;
        SetParam(name, value, error);
        ASSERT_EQ(error, QString());
    }
    // Changes the stored row behind the form's back. The text is put into the SQL as it is, so it
    // must hold no single quote and no place marker such as %1.
    void setAccess(int id, const QString &access)
    {
        TSQLiteQuery q(cn_.get());
        q.SQL = QStringLiteral("UPDATE Connections SET AccessParam='%1' WHERE id=%2").arg(access).arg(id);
        q.Execute();
    }
    // The form takes and returns connections in this notation: id 5 is written "@5;".
    static QString reference(int id) { return QStringLiteral("@%1;").arg(id); }
    // Built anew for each port, since a restarted server may listen on another one.
    static QString ftpAccess(quint16 port)
    {
        return LoopbackFTPAccess(port, PyFtpServer::user(), PyFtpServer::password());
    }
    // A failed assertion leaves only this helper, so a test may continue with a window that was
    // not exposed.
    static void show(TNetBrowseForm &f)
    {
        f.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    }
    // Waits until the first listing filled the tree (StartProc connects by itself).
    static bool waitForTree(TNetBrowseForm &f)
    {
        // Both conditions count: the rows may appear before the operation has ended, and a test
        // that went on while the form is busy would have its input dropped. The event loop keeps
        // running for up to 30 seconds.
        return QTest::qWaitFor([&f] { return f.vtNetFiles->model()->rowCount() > 0 && !f.Busy(); }, 30000);
    }
    // The cast is unchecked and relies on the tree being given a TNetFilesModel.
    static TNetFilesModel *model(TNetBrowseForm &f) { return static_cast<TNetFilesModel *>(f.vtNetFiles->model()); }
    // The node under the root by its path below it ("Docs/inner").
    static QModelIndex node(TNetBrowseForm &f, const QString &path)
    {
        // Walks down from the first top-level row by the displayed names. "Docs/inner" looks for
        // Docs under the root, then for inner under Docs; an empty path gives the root itself.
        // Only rows already loaded can be found.
        QModelIndex at = model(f)->index(0, 0);
        for (const QString &name : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
            QModelIndex found;
            for (int row = 0; row < model(f)->rowCount(at); ++row)
                if (model(f)->index(row, 0, at).data().toString() == name)
                    found = model(f)->index(row, 0, at);
            // The invalid index is returned as it is, so a check on a missing node fails at the
            // caller.
            if (!found.isValid())
                return found;
            at = found;
        }
        return at;
    }
    // Names come in the order of the model, so comparing the list checks the sorting along with
    // the content.
    static QStringList childNames(TNetBrowseForm &f, const QModelIndex &parent)
    {
        QStringList names;
        for (int row = 0; row < model(f)->rowCount(parent); ++row)
            names << model(f)->index(row, 0, parent).data().toString();
        return names;
    }
    // One entry for a line of the log; the first and last entries are the oldest and newest lines.
    static QStringList logLines(TNetBrowseForm &f) { return f.memLog->toPlainText().split(QLatin1Char('\n')); }
    // The lines of the log written in red.
    static QStringList redLines(TNetBrowseForm &f)
    {
        QStringList red;
        // The colour is read from the first piece of each line, so a line counts as red by how it
        // starts. Comparing begin() with end() skips empty lines, which have no piece to read.
        for (QTextBlock b = f.memLog->document()->begin(); b.isValid(); b = b.next())
            if (b.begin() != b.end() && b.begin().fragment().charFormat().foreground().color() == QColor(Qt::red))
                red << b.text();
        return red;
    }
    static void clickCheck(TNetBrowseForm &f, const QModelIndex &index)
    {
        // Goes through the model as a click on the box does. Checked is sent even for a box that
        // is already ticked, because the model itself decides the new state by the rules of the
        // tree.
        f.vtNetFiles->model()->setData(index, Qt::Checked, Qt::CheckStateRole);
    }
    // Packs the states into a short text: c for checked, m for mixed, - for unchecked. "mc-" means
    // a mixed folder, a checked file and an unchecked one.
    static QString checkStates(TNetBrowseForm &f, const QList<QModelIndex> &nodes)
    {
        QString states;
        for (const QModelIndex &i : nodes) {
            // A node without a check box has no value for this role. It converts to 0, which is
            // Unchecked, and shows as "-" too.
            const auto s = Qt::CheckState(i.data(Qt::CheckStateRole).toInt());
            states += s == Qt::Checked ? QLatin1Char('c') : s == Qt::PartiallyChecked ? QLatin1Char('m') : QLatin1Char('-');
        }
        return states;
    }
    // Gives an empty text when there is no trace file, so a check for a contained line then fails.
    QString traceText() const
    {
        QFile file(GV.TraceLogFileName);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // Set up first, since the titles and log lines are compared in Russian.
    FakeTranslation russian_{QStringLiteral("ru")};
    TestDir dir_;
    TestInstallation installation_{dir_};
    TestCA ca_;
    // Owned here and lent to GV.cnSQLite between SetUp and TearDown.
    std::unique_ptr<TSQLiteConnection> cn_;
    BoxRecorder boxes_;
};

} // namespace

// A long session in one form: connect, list, expand, tick, lose the server, connect again and
// confirm. Later steps build on the tree that earlier ones left.
TEST_F(NetBrowseFormTest, FTPSourcesAreCheckedAndTheLogHidesThePassword)
{
    PyFtpServer server;
    ASSERT_TRUE(server.start());
    const QString tree = server.tree();
    ASSERT_TRUE(QDir(tree).mkpath(QStringLiteral("Docs/inner")));
    ASSERT_TRUE(QDir(tree).mkpath(QStringLiteral("empty")));
    ASSERT_TRUE(QDir(tree).mkpath(QStringLiteral("other")));
    for (const char *name : {"Docs/a.txt", "b.bin"}) {
        QFile file(tree + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // Done after the files exist, so that the server gets access to the finished tree.
    HandToServers(tree);
    const int id = AddConnection(cn_.get(), ckFTP, ftpAccess(server.port()), QStringLiteral("loopback"));
    // Must be set before the form connects, as the raw listing and the trace checked further down
    // are written in this mode.
    setParam(QStringLiteral("DiagnosticMode"), QStringLiteral("1"));

    // A connection the opener fixed: StartProc connects at once.
    TNetBrowseForm f;
    f.DataType_in = ckFTP;
    // Referrer 1 chooses sources, which brings the check boxes.
    f.ReferrerFrom_in = 1;
    f.SelectedConnection = reference(id);
    f.IsShowFiles_in = true;
    // With a fixed connection the box is disabled and the form connects by itself, so no click
    // follows here.
    f.IsConnectionEditable_in = false;
    f.lblTitle->setText(QStringLiteral("Sources"));
    show(f);
    EXPECT_EQ(f.windowTitle(), QStringLiteral("FTP"));
    EXPECT_EQ(f.lblTitle->text(), QStringLiteral("Sources"));
    EXPECT_FALSE(f.cbConnections->isEnabled());
    EXPECT_FALSE(f.chkManual->isVisible());
    EXPECT_FALSE(f.btnNewFolder->isVisible());
    EXPECT_FALSE(f.btnHTTPproxySettings->isVisible());
    ASSERT_TRUE(waitForTree(f)) << browseStr(f.memLog->toPlainText());

    const QStringList log = logLines(f);
    EXPECT_EQ(log.first(), QStringLiteral("Соединение с сервером \"127.0.0.1\" .."));
    EXPECT_TRUE(log.contains(QString(36, QLatin1Char('-'))));
    const QStringList pass = log.filter(QStringLiteral("PASS"));
    ASSERT_EQ(pass.size(), 1) << browseStr(f.memLog->toPlainText());
    // "PASS " takes 5 characters, and the rest of the line must be asterisks only.
    EXPECT_EQ(pass[0], QStringLiteral("PASS ") + QString(pass[0].size() - 5, QLatin1Char('*')));
    EXPECT_EQ(log.last(), QStringLiteral("Чтение содержимого папки: \"/\"  - OK"));
    EXPECT_FALSE(f.memLog->toPlainText().contains(PyFtpServer::password()));
    // Diagnostic mode: the raw listing beside the catalogue, the log in the trace.
    EXPECT_TRUE(QFile::exists(dir_.file(QStringLiteral("task_dir.txt"))));
    EXPECT_TRUE(traceText().contains(QStringLiteral("PASS ***")));
    // Hiding the password in the window is not enough: the trace file is written separately and is
    // checked too.
    EXPECT_FALSE(traceText().contains(PyFtpServer::password()));

    const QModelIndex root = model(f)->index(0, 0);
    EXPECT_EQ(root.data().toString(), QStringLiteral("/"));
    EXPECT_TRUE(f.vtNetFiles->isExpanded(root));
    // Folders come before files and each group is sorted by name. That is why b.bin stands last,
    // although b comes before D, e and o without this rule or not at all by case.
    EXPECT_EQ(childNames(f, root), (QStringList{"Docs", "empty", "other", "b.bin"}));
    EXPECT_FALSE(node(f, "b.bin").data(Qt::DecorationRole).value<QIcon>().isNull());

    // Expanding lists on demand; an empty folder loses its expand button.
    f.vtNetFiles->expand(node(f, "Docs"));
    EXPECT_EQ(childNames(f, node(f, "Docs")), (QStringList{"inner", "a.txt"}));
    // The model keeps the full path on the server in the node, beside the bare name it displays.
    EXPECT_EQ(model(f)->Node(node(f, "Docs/a.txt"))->Data.FullPath, QStringLiteral("/Docs/a.txt"));
    // A folder not listed yet claims to have children, so that it can be expanded. Only its
    // listing shows that it is empty, and the flag is then cleared.
    EXPECT_TRUE(model(f)->hasChildren(node(f, "empty")));
    f.vtNetFiles->expand(node(f, "empty"));
    EXPECT_FALSE(model(f)->hasChildren(node(f, "empty")));
    EXPECT_FALSE(model(f)->Node(node(f, "empty"))->Data.IsHasChildren);

    // Check boxes by the tree's rules, and the counter 5 ms later.
    const QList<QModelIndex> nodes{node(f, "Docs"), node(f, "Docs/a.txt"), node(f, "b.bin")};
    // Ticks Docs and then a.txt inside it. Choosing the child turns the folder's tick into a mixed
    // one, which gives "mc-".
    clickCheck(f, nodes[0]);
    clickCheck(f, nodes[1]);
    EXPECT_EQ(checkStates(f, nodes), QStringLiteral("mc-"));
    clickCheck(f, nodes[0]); // a mixed node stays as it is
    EXPECT_EQ(checkStates(f, nodes), QStringLiteral("mc-"));
    clickCheck(f, nodes[2]);
    // The count is refreshed by a short timer, so the bold font is waited for before the text is
    // read.
    ASSERT_TRUE(QTest::qWaitFor([&f] { return f.lblPleaseSelect->font().bold(); }, 2000));
    // Two objects are a.txt and b.bin. Docs is only mixed and does not count.
    EXPECT_EQ(f.lblPleaseSelect->text(), QStringLiteral("Выбрано объектов: 2. Для подтверждения выбора нажмите \"ОК\"."));
    // Clicking a ticked file unticks it. With no ticked child left, the mixed folder becomes fully
    // checked, hence "c-c".
    clickCheck(f, nodes[1]);
    EXPECT_EQ(checkStates(f, nodes), QStringLiteral("c-c"));
    SaveTestShot(&f, QStringLiteral("TNetBrowseForm"));

    // The server goes away during an expansion: red lines, then Connect works against it restarted.
    server.stop();
    // The expansion needs a listing from a server that is gone. The call returns only after the
    // failure was logged, so the checks follow without waiting.
    f.vtNetFiles->expand(node(f, "other"));
    EXPECT_FALSE(f.Busy());
    const QStringList failed = redLines(f);
    // The failure takes two red lines: one names the folder, the other says that the connection is
    // lost.
    ASSERT_EQ(failed.size(), 2) << browseStr(f.memLog->toPlainText());
    EXPECT_TRUE(failed[0].startsWith(QStringLiteral("Ошибка чтения папки \"/other\"."))) << browseStr(failed[0]);
    EXPECT_EQ(failed[1], QStringLiteral("Connection broken."));
    EXPECT_TRUE(f.btnConnect->isEnabled());
    ASSERT_TRUE(server.start());
    // The new start may use another port. Connect reads the row again, so changing the stored
    // access string is enough for the open form.
    setAccess(id, ftpAccess(server.port()));
    f.btnConnect->click();
    ASSERT_TRUE(waitForTree(f));
    EXPECT_EQ(logLines(f).last(), QStringLiteral("Чтение содержимого папки: \"/\"  - OK"));

    // The restarted server's tree is empty: OK with check boxes and nothing checked only warns on a
    // tree with nodes; the root, selected and focused, is then taken.
    f.vtNetFiles->setCurrentIndex(model(f)->index(0, 0));
    f.btnOKClick();
    EXPECT_TRUE(boxes_.boxes.isEmpty()) << browseStr(boxes_.texts().join('\n'));
    EXPECT_EQ(f.result(), QDialog::Accepted);
    ASSERT_EQ(f.CheckedObjects().size(), 1);
    EXPECT_EQ(f.CheckedObjects()[0].FullPath, QStringLiteral("/"));
    EXPECT_EQ(f.SelectedConnection, reference(id)); // a fixed connection box stays as the opener set it
}

// Choosing a single object: the focused node is the result, and a double click on a file confirms
// it.
TEST_F(NetBrowseFormTest, WithoutCheckBoxesADoubleClickedFileIsTheChoice)
{
    PyFtpServer server;
    ASSERT_TRUE(server.start());
    ASSERT_TRUE(QDir(server.tree()).mkpath(QStringLiteral("dir")));
    QFile file(server.tree() + QStringLiteral("/one.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    HandToServers(server.tree());
    const int id = AddConnection(cn_.get(), ckFTP, ftpAccess(server.port()));

    // One remote object chosen again: sources, but the opener switched the check boxes off.
    TNetBrowseForm f;
    f.DataType_in = ckFTP;
    f.ReferrerFrom_in = 1;
    f.SelectedConnection = reference(id);
    f.IsShowFiles_in = true;
    f.IsConnectionEditable_in = false;
    // Called after ReferrerFrom_in was set and before showing, so that it overrides the check
    // boxes which sources would get.
    f.SetCheckBoxes(false);
    show(f);
    EXPECT_FALSE(f.lblPleaseSelect->isVisible());
    ASSERT_TRUE(waitForTree(f)) << browseStr(f.memLog->toPlainText());
    // A null value for this role means that no check box is drawn, which differs from an unticked
    // one.
    EXPECT_TRUE(node(f, "one.txt").data(Qt::CheckStateRole).isNull());
    // The signal is emitted directly, which reaches the form's handler without mouse coordinates.
    emit f.vtNetFiles->doubleClicked(node(f, "dir"));
    EXPECT_TRUE(f.isVisible()) << "a folder only opens";
    // A real double click first makes the item current. The bare signal does not, so it is done
    // here.
    f.vtNetFiles->setCurrentIndex(node(f, "one.txt"));
    emit f.vtNetFiles->doubleClicked(node(f, "one.txt"));
    EXPECT_EQ(f.result(), QDialog::Accepted);
    EXPECT_EQ(f.ResultPath(), QStringLiteral("/one.txt"));
    // The type is returned beside the path, because "/one.txt" alone does not say whether it is a
    // file.
    EXPECT_EQ(f.ResultObjectType(), otFile);
}

// Runs an action once, when the watched widget is hidden.
class OnHidden : public QObject {
public:
    // Takes over the action, which is kept until the first Hide event.
    explicit OnHidden(std::function<void()> act) : act_(std::move(act)) {}
    bool eventFilter(QObject *, QEvent *event) override
    {
        // The action is moved out of act_ before it runs. A further Hide event that it causes then
        // finds act_ empty, so the action cannot start twice.
        if (event->type() == QEvent::Hide && act_)
            std::exchange(act_, nullptr)();
        // The event is only watched, so the widget still has to receive it.
        return false;
    }

private:
    std::function<void()> act_;
};

// One operation is started from inside the wait of another, and OK is pressed there. The form may
// close only after both waits have unwound, with the choice made inside.
TEST_F(NetBrowseFormTest, OKDuringAWaitThatStartedAnotherOperationClosesOnceBothReturned)
{
    PyFtpServer server;
    ASSERT_TRUE(server.start());
    ASSERT_TRUE(QDir(server.tree()).mkpath(QStringLiteral("dir/inner")));
    HandToServers(server.tree());
    const int id = AddConnection(cn_.get(), ckFTP, ftpAccess(server.port()));

    TNetBrowseForm f;
    f.DataType_in = ckFTP;
    f.SelectedConnection = reference(id);
    f.IsConnectionEditable_in = false;
    f.SetCheckBoxes(false);
    // The connect's end hides the Esc note while its wait is still running:
    // a folder is listed from there (a wait inside the wait), then OK.
    OnHidden act([&f] {
        // By this time the connect has ended although its wait is still on the stack. The
        // assertion would leave only the lambda.
        ASSERT_FALSE(f.Busy());
        const QModelIndex dir = node(f, "dir");
        // Lists the folder in a nested wait and returns when it is done, so the children can be
        // read at once.
        f.vtNetFiles->expand(dir);
        EXPECT_EQ(childNames(f, dir), QStringList({"inner"}));
        f.vtNetFiles->setCurrentIndex(node(f, "dir/inner"));
        // Pressed while the outer wait has not returned yet, which is the case under test.
        f.btnOK->click();
    });
    // Installed before showing, because the fixed connection starts by itself. The filter object
    // is destroyed before the form, and Qt then drops it on its own.
    f.lblEsc->installEventFilter(&act);
    show(f);
    ASSERT_TRUE(QTest::qWaitFor([&f] { return !f.isVisible(); }, 15000)) << browseStr(f.memLog->toPlainText());
    EXPECT_EQ(f.result(), QDialog::Accepted);
    EXPECT_EQ(f.ResultPath(), QStringLiteral("/dir/inner"));
}

// Picks a destination on an editable connection: nothing happens before Connect, the tree begins
// at the stored folder, and a new folder can be made under the focused one.
TEST_F(NetBrowseFormTest, SFTPDestinationStartsInTheStoredFolderAndMakesAFolder)
{
    AsyncSshServer server;
    ASSERT_TRUE(server.start(QStringLiteral("tester"), QStringLiteral("pw"))) << browseStr(server.log());
    ASSERT_TRUE(QDir(server.tree()).mkpath(QStringLiteral("data/b/deep")));
    ASSERT_TRUE(QDir(server.tree()).mkpath(QStringLiteral("data/A")));
    HandToServers(server.tree());
    const QString access =
        LoopbackSFTPAccess(server.port(), QStringLiteral("tester"), QStringLiteral("pw"), QStringLiteral("/data"));
    // The start folder is not stored as readable text, so finding "/data" as the root later proves
    // that the form decoded it.
    ASSERT_FALSE(access.contains(QStringLiteral("/data")));
    const int id = AddConnection(cn_.get(), ckSFTP, access);

    TNetBrowseForm f;
    f.DataType_in = ckSFTP;
    // Referrer 2 chooses a destination, which means a single folder, no check boxes and the button
    // for a new folder.
    f.ReferrerFrom_in = 2;
    f.SelectedConnection = reference(id);
    // A path given before showing is taken as a manual one and ticks the box. Connecting unticks
    // it again.
    f.edPathManual->setText(QStringLiteral("/old"));
    show(f);
    EXPECT_EQ(f.windowTitle(), QStringLiteral("SSH"));
    EXPECT_TRUE(f.lblTitle->text().endsWith(QStringLiteral("и нажмите \"Соединиться\". Затем выберите папку.")))
        << browseStr(f.lblTitle->text());
    EXPECT_FALSE(f.CheckBoxes());
    EXPECT_FALSE(f.lblPleaseSelect->isVisible());
    EXPECT_TRUE(f.btnNewFolder->isVisible());
    EXPECT_TRUE(f.chkManual->isChecked()); // the opener's path
    EXPECT_TRUE(f.edPathManual->isEnabled());
    EXPECT_TRUE(f.cbConnections->isEnabled());
    EXPECT_EQ(f.cbConnections->currentData().toInt(), id);
    // Gives an automatic connection time to show up, if there were one. Without the pause the
    // empty tree would prove little.
    QTest::qWait(200);
    EXPECT_EQ(f.vtNetFiles->model()->rowCount(), 0) << "an editable connection waits for Connect";

    // The click returns after the listing has finished, so the log and the tree are read without
    // waitForTree().
    f.btnConnect->click();
    EXPECT_FALSE(f.chkManual->isChecked());
    EXPECT_FALSE(f.edPathManual->isEnabled());
    const QStringList log = logLines(f);
    EXPECT_TRUE(log.contains(QStringLiteral("SSH connected"))) << browseStr(f.memLog->toPlainText());
    EXPECT_TRUE(log.contains(QStringLiteral("SFTP connected")));
    const QModelIndex root = model(f)->index(0, 0);
    ASSERT_TRUE(root.isValid());
    EXPECT_EQ(root.data().toString(), QStringLiteral("/data"));
    EXPECT_EQ(childNames(f, root), (QStringList{"A", "b"}));

    // Focusing a folder offers the new folder there and copies its path.
    const QPersistentModelIndex b = node(f, "b");
    f.vtNetFiles->setCurrentIndex(b);
    EXPECT_EQ(f.edPathManual->text(), QStringLiteral("/data/b"));
    EXPECT_TRUE(f.actNewFolder->isEnabled());

    // A name that leaves the folder is refused; a good one is made on the
    // server (the folder never listed gets its whole listing) and focused.
    QStringList names{QStringLiteral("../up"), QStringLiteral("made")};
    // Replaces the plain recorder for the rest of the test: boxes are still recorded, but
    // questions get Yes and name inputs take the next entry of names.
    SetMessageBoxHandler([&](const BoxRequest &r) {
        boxes_.boxes << BoxRecorder::Box{r.kind, r.text, r.caption};
        BoxAnswer answer;
        answer.result = r.kind == BoxKind::Question ? kBoxResultYes : kBoxResultOk;
        if (r.kind == BoxKind::Input)
            answer.inputText = names.takeFirst();
        return answer;
    });
    f.actNewFolder->trigger();
    // The input and the warning, with no question between them: the bad name is refused before the
    // user is asked to confirm.
    ASSERT_EQ(boxes_.boxes.size(), 2);
    EXPECT_EQ(boxes_.boxes[0].caption, QStringLiteral("Новая папка"));
    EXPECT_EQ(boxes_.boxes[1].kind, BoxKind::Warning);
    // From /data/b the name "../up" would lead to /data/up. The root is checked as well.
    EXPECT_FALSE(QDir(server.tree() + QStringLiteral("/data/up")).exists());
    EXPECT_FALSE(QDir(server.tree() + QStringLiteral("/up")).exists());
    boxes_.boxes.clear();
    f.actNewFolder->trigger();
    ASSERT_EQ(boxes_.boxes.size(), 2) << browseStr(boxes_.texts().join('\n'));
    EXPECT_EQ(boxes_.boxes[1].text, QStringLiteral("Создать папку \"/data/b/made\" ?"));
    EXPECT_TRUE(QDir(server.tree() + QStringLiteral("/data/b/made")).exists());
    // deep was there before but had not been loaded, so its presence shows that the folder was
    // listed from the server and not just given the new node.
    EXPECT_EQ(childNames(f, b), (QStringList{"deep", "made"}));
    // The new folder becomes the current one, so OK can take it without another click.
    EXPECT_EQ(f.vtNetFiles->currentIndex(), node(f, "b/made"));
    EXPECT_EQ(f.edPathManual->text(), QStringLiteral("/data/b/made"));
    EXPECT_TRUE(logLines(f).contains(QStringLiteral("Создана папка: /data/b/made")));
    SaveTestShot(&f, QStringLiteral("TNetBrowseForm_destination"));

    // OK takes the focused folder and the connection of the box.
    boxes_.boxes.clear();
    f.btnOKClick();
    EXPECT_EQ(f.result(), QDialog::Accepted);
    EXPECT_EQ(f.ResultPath(), QStringLiteral("/data/b/made"));
    EXPECT_EQ(f.ResultObjectType(), otFolder);
    EXPECT_EQ(f.SelectedConnection, reference(id));
}

// Runs the three HTTP kinds through the form, first choosing a focused folder, then a typed path,
// and last a ticked folder below a given root.
TEST_F(NetBrowseFormTest, HTTPKindsListOnApacheAndTheStandIn)
{
    const TestCA::Server cert = ca_.serverCertificate(QStringLiteral("dav"), {QStringLiteral("other.localhost")});
    ApacheDavServer apache;
    ASSERT_TRUE(apache.start(cert.certFile, cert.keyFile, QStringLiteral("user"), QStringLiteral("pa ss")))
        << browseStr(apache.log());
    ASSERT_TRUE(QDir(apache.tree()).mkpath(QStringLiteral("top/inner")));
    ASSERT_TRUE(QDir(apache.tree()).mkpath(QStringLiteral("empty")));
    HandToServers(apache.tree());
    const QString dav = LoopbackWebDAVAccess(apache.port(), QStringLiteral("user"), QStringLiteral("pa ss"));

    // WebDAV and Cloud Mail pick a folder to search (referrer 3): the
    // manual path when ticked, else the focused folder.
    for (int kind : {ckWebDAV, ckCloudMail}) {
        const int id = AddConnection(cn_.get(), kind, dav);
        TNetBrowseForm f;
        f.DataType_in = quint8(kind);
        f.ReferrerFrom_in = 3;
        f.SelectedConnection = reference(id);
        show(f);
        EXPECT_EQ(f.windowTitle(), kind == ckWebDAV ? QStringLiteral("WebDAV") : QStringLiteral("Облако Mail (WebDAV)"));
        EXPECT_TRUE(f.btnHTTPproxySettings->isVisible());
        EXPECT_FALSE(f.btnNewFolder->isVisible());
        f.btnConnect->click();
        EXPECT_EQ(childNames(f, model(f)->index(0, 0)), (QStringList{"empty", "top"})) << browseStr(f.memLog->toPlainText());
        f.vtNetFiles->expand(node(f, "empty"));
        // As with FTP, the empty folder loses its expand button once it was listed.
        EXPECT_FALSE(model(f)->hasChildren(node(f, "empty")));
        f.vtNetFiles->expand(node(f, "top"));
        EXPECT_EQ(childNames(f, node(f, "top")), QStringList{"inner"});
        f.vtNetFiles->setCurrentIndex(node(f, "top/inner"));
        f.btnOKClick();
        EXPECT_EQ(f.result(), QDialog::Accepted);
        EXPECT_EQ(f.ResultPath(), QStringLiteral("/top/inner"));
        if (kind == ckCloudMail)
            SaveTestShot(&f, QStringLiteral("TNetBrowseForm_cloudmail"));
    }
    {
        // A block of its own, so this form and its connection are gone before the Yandex part
        // begins.
        const int id = AddConnection(cn_.get(), ckWebDAV, dav);
        TNetBrowseForm f;
        f.DataType_in = ckWebDAV;
        f.ReferrerFrom_in = 3;
        f.SelectedConnection = reference(id);
        show(f);
        f.btnConnect->click();
        f.chkManual->setChecked(true);
        // setChecked() does not emit clicked(), so the handler for the user's click is called by
        // hand.
        f.chkManualClick();
        EXPECT_EQ(f.edPathManual->text(), QStringLiteral("/")); // an empty edit starts at the root
        // Blanks around a typed path are cut off. The ticked box makes this path win over the
        // tree.
        f.edPathManual->setText(QStringLiteral("  /typed  "));
        f.btnOKClick();
        EXPECT_EQ(f.ResultPath(), QStringLiteral("/typed"));
    }
    EXPECT_TRUE(boxes_.boxes.isEmpty()) << browseStr(boxes_.texts().join('\n'));

    // Yandex Disk: exclusions under a root (referrer 12) with check boxes.
    TestServer standIn;
    const QString disk = standIn.folder() + QStringLiteral("/disk");
    ASSERT_TRUE(QDir().mkpath(disk + QStringLiteral("/Photos/2020")));
    ASSERT_TRUE(QDir().mkpath(disk + QStringLiteral("/Photos/2021")));
    HandToServers(disk);
    const quint16 port = TestServer::FreePort();
    ASSERT_TRUE(StartYandexStandIn(standIn, cert, port, disk, QStringLiteral("other.localhost")))
        << browseStr(standIn.log());
    // The port is known only now, so the settings are written again before the form connects.
    writeSettings("YandexDiskEndpoint=127.0.0.1:" + QByteArray::number(port) + "\n");
    const int yd = AddConnection(cn_.get(), ckYandex, QStringLiteral("login=tester#access_token=good-token#getdate=45000"));
    TNetBrowseForm f;
    f.DataType_in = ckYandex;
    f.ReferrerFrom_in = 12;
    f.SelectedConnection = reference(yd);
    // The tree starts at this folder. "2021" is therefore found directly under the root, while its
    // full path is "/Photos/2021".
    f.rootFolder_in = QStringLiteral("/Photos");
    f.IsConnectionEditable_in = false;
    show(f);
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Яндекс.Диск"));
    ASSERT_TRUE(waitForTree(f)) << browseStr(f.memLog->toPlainText());
    EXPECT_EQ(childNames(f, model(f)->index(0, 0)), (QStringList{"2020", "2021"}));
    clickCheck(f, node(f, "2021"));
    f.btnOKClick();
    EXPECT_EQ(f.result(), QDialog::Accepted);
    // One ticked folder gives one object, with the full path from the root of the disk and not
    // from the root of the tree.
    ASSERT_EQ(f.CheckedObjects().size(), 1);
    EXPECT_EQ(f.CheckedObjects()[0].FullPath, QStringLiteral("/Photos/2021"));
    EXPECT_EQ(f.CheckedObjects()[0].ObjectType, otFolder);
}

// Starts with an empty list of connections, then creates, edits and removes the choice within the
// same form.
TEST_F(NetBrowseFormTest, AKindWithoutConnectionsOpensItsDialogAndConnectsAfterOK)
{
    PyFtpServer server;
    ASSERT_TRUE(server.start());
    ASSERT_TRUE(QDir(server.tree()).mkpath(QStringLiteral("x")));
    HandToServers(server.tree());

    TNetBrowseForm f;
    f.DataType_in = ckFTP;
    f.ReferrerFrom_in = 1;
    bool opened = false;
    // Has to be prepared before the form is shown, because the settings dialog opens without a
    // click when the kind has no connection.
    WhenModalAppears<TFTPSettingsForm>([&](TFTPSettingsForm *d) {
        opened = true;
        d->edAddress->setText(QStringLiteral("127.0.0.1"));
        d->edPort->setText(QString::number(server.port()));
        d->edLogin->setText(PyFtpServer::user());
        d->edPassword->setText(PyFtpServer::password());
        d->btnOK->click();
    });
    show(f);
    // The box holds one entry before the new connection joins it, which makes two below.
    EXPECT_EQ(f.cbConnections->count(), 1);
    ASSERT_TRUE(waitForTree(f)) << browseStr(f.memLog->toPlainText() + boxes_.texts().join('\n'));
    EXPECT_TRUE(opened);
    EXPECT_EQ(childNames(f, model(f)->index(0, 0)), QStringList{"x"});
    ASSERT_EQ(f.cbConnections->count(), 2);
    const int id = f.cbConnections->currentData().toInt();
    EXPECT_GT(id, 0);
    // The form takes over the reference of the row that the dialog has just stored.
    EXPECT_EQ(f.SelectedConnection, reference(id));
    EXPECT_FALSE(ConnectionsChanged) << "a new connection changes no task";

    // Editing a connection that two tasks use: the dialog shows where; a
    // changed description marks the connections changed and connects again.
    for (const char *name : {"One", "Two"})
        AddTask(cn_.get(), {{QStringLiteral("Name"), QLatin1String(name)},
                            {QStringLiteral("StoragePaths"),
                             QStringLiteral("FullPath=/b#TypePath=2#AccessParam=") + reference(id)}});
    // Copied out of the dialog while it is open, since the label is gone after it closes.
    QString note;
    WhenModalShown<TFTPSettingsForm>([&](TFTPSettingsForm *d) {
        note = d->lblNote->text();
        d->edDescription->setText(QStringLiteral("renamed"));
        d->btnOK->click();
    });
    // Emptied so that the last line checked below can only come from the connection made after the
    // edit.
    f.memLog->clear();
    f.btnConnectionEdit->click();
    EXPECT_TRUE(note.startsWith(QStringLiteral("ВНИМАНИЕ! Данное подключение используется в следующих местах программы: ")))
        << browseStr(note);
    EXPECT_TRUE(note.contains(QStringLiteral("One")) && note.contains(QStringLiteral("Two"))) << browseStr(note);
    // Tasks refer to this row, so the caller has to learn of the change. Creating it earlier left
    // the flag false.
    EXPECT_TRUE(ConnectionsChanged);
    EXPECT_TRUE(f.cbConnections->currentText().contains(QStringLiteral("renamed")));
    EXPECT_TRUE(logLines(f).last().endsWith(QStringLiteral("  - OK"))) << browseStr(f.memLog->toPlainText());

    // Delete clears the choice; Connect then asks for a connection.
    f.cbConnections->setFocus();
    // The key goes to the box and clears the choice. The reference is emptied and the edit button
    // disabled along with it.
    QTest::keyClick(f.cbConnections, Qt::Key_Delete);
    EXPECT_EQ(f.cbConnections->currentIndex(), -1);
    EXPECT_EQ(f.SelectedConnection, QString());
    EXPECT_FALSE(f.btnConnectionEdit->isEnabled());
    boxes_.boxes.clear();
    f.btnConnect->click();
    ASSERT_EQ(boxes_.boxes.size(), 1);
    // Without a chosen connection Connect only shows this message.
    EXPECT_EQ(boxes_.boxes[0].text, QStringLiteral("Укажите настройки доступа к FTP серверу"));
}

// The peer answers the login but not the listing, so the worker is stuck in a call that cannot be
// interrupted. The form has to close at Escape, while the worker lives on until its call ends.
TEST_F(NetBrowseFormTest, EscDuringAListingClosesAndTheWorkerEndsAfterItsCall)
{
    // Declared before the form, so the peer is still there when the form is destroyed.
    StallingFtpPeer peer;
    const int id = AddConnection(cn_.get(), ckFTP, LoopbackFTPAccess(peer.port(), QStringLiteral("u"), QStringLiteral("p")));
    // The client waits this long for a reply.
    struct ReplyWait {
        // The function returns a reference to a global. The member is initialised before the
        // constructor body writes 3000, so it keeps the former value, which the destructor
        // restores even when an assertion leaves the test.
        int saved = FTPSendDefaultTimeout();
        ReplyWait() { FTPSendDefaultTimeout() = 3000; }
        ~ReplyWait() { FTPSendDefaultTimeout() = saved; }
    } replyWait;

    TNetBrowseForm f;
    f.DataType_in = ckFTP;
    f.SelectedConnection = reference(id);
    show(f);
    // QPointer turns null when the worker is deleted, so its end can be observed without keeping
    // it alive.
    QPointer<TNetBrowseWorker> worker = f.findChild<TNetBrowseWorker *>();
    ASSERT_TRUE(worker);
    QElapsedTimer clock;
    // Fires while the click on Connect below has not returned, in the event loop of its wait. The
    // checks and the Escape key must come from here, because the test body is blocked.
    QTimer::singleShot(1000, [&f] {
        EXPECT_TRUE(f.Busy());
        EXPECT_TRUE(f.lblEsc->isVisible());
        EXPECT_FALSE(f.btnConnect->isEnabled());
        // Other input is dropped meanwhile.
        QTest::mouseClick(f.btnCancel, Qt::LeftButton);
        // The click on Cancel would have closed the form, so a visible form shows that it was
        // dropped.
        EXPECT_TRUE(f.isVisible());
        SaveTestShot(&f, QStringLiteral("TNetBrowseForm_busy"));
        // Offscreen there may be no focused widget, in which case the key goes to the form itself.
        QWidget *focus = QApplication::focusWidget() ? QApplication::focusWidget() : &f;
        QTest::keyClick(focus, Qt::Key_Escape);
    });
    clock.start();
    f.btnConnect->click();
    // Escape comes at about 1000 ms and the client gives up at 3000. An end before 2500 can
    // therefore only come from the key.
    EXPECT_LT(clock.elapsed(), 2500) << "the dialog closes at Esc, not at the client's time-out";
    EXPECT_FALSE(f.isVisible());
    EXPECT_EQ(f.result(), QDialog::Rejected);
    EXPECT_TRUE(worker) << "the worker keeps its client until the call returned";
    // Waits for the worker to leave its call, so that it is not still using the connection when
    // the peer and the shortened time-out go away.
    ASSERT_TRUE(QTest::qWaitFor([&worker] { return worker.isNull(); }, 15000));
}

// Sets a proxy from within the browser and proves by the proxy's own record that the next
// connection went through it.
TEST_F(NetBrowseFormTest, TheProxyButtonSetsTheProxyForTheNextConnection)
{
    const TestCA::Server cert = ca_.serverCertificate(QStringLiteral("dav"));
    ApacheDavServer apache;
    ASSERT_TRUE(apache.start(cert.certFile, cert.keyFile, QStringLiteral("user"), QStringLiteral("pw")))
        << browseStr(apache.log());
    TestServer proxy;
    // The proxy asks for a login, so the credentials typed in the settings are needed as well as
    // the address.
    ASSERT_TRUE(StartHttpProxy(proxy, QStringLiteral("pu"), QStringLiteral("pp"))) << browseStr(proxy.log());
    const int id =
        AddConnection(cn_.get(), ckWebDAV, LoopbackWebDAVAccess(apache.port(), QStringLiteral("user"), QStringLiteral("pw")));

    TNetBrowseForm f;
    f.DataType_in = ckWebDAV;
    f.ReferrerFrom_in = 1;
    f.SelectedConnection = reference(id);
    show(f);
    ASSERT_TRUE(f.btnHTTPproxySettings->isVisible());
    const TestServer *proxyServer = &proxy;
    // The settings open with only the proxy page visible. The driver is prepared first, because
    // the click on the button returns after the modal form was closed.
    WhenModalShown<TSettingsForm>([proxyServer](TSettingsForm *s) {
        for (int page = 0; page < kSettingsPageCount; ++page)
            EXPECT_EQ(s->pages->isTabVisible(page), page == spProxy) << page;
        s->chkIsHTTPProxy->setChecked(true);
        s->edProxyServer->setText(QStringLiteral("127.0.0.1"));
        s->edProxyPort->setText(QString::number(proxyServer->port()));
        s->chkProxyAuth->setChecked(true);
        s->edProxyLogin->setText(QStringLiteral("pu"));
        s->edProxyPwd->setText(QStringLiteral("pp"));
        s->btnOK->click();
    });
    f.btnHTTPproxySettings->click();
    // Once a proxy is set, the button is no longer offered.
    EXPECT_FALSE(f.btnHTTPproxySettings->isVisible());
    f.btnConnect->click();
    // The single top-level row is the root, which means that the listing succeeded.
    EXPECT_EQ(model(f)->rowCount(), 1) << browseStr(f.memLog->toPlainText());
    const QList<QJsonObject> requests = HttpProxyRequests(proxy);
    ASSERT_FALSE(requests.isEmpty());
    // An HTTPS connection goes through an HTTP proxy as a tunnel, which the client requests with
    // CONNECT.
    EXPECT_EQ(requests[0].value(QStringLiteral("method")).toString(), QStringLiteral("CONNECT"));
}

// The kind is checked before the window appears: exec() returns at once with Rejected and leaves
// one error box.
TEST_F(NetBrowseFormTest, AnUnknownKindIsRefusedBeforeShowing)
{
    TNetBrowseForm f;
    f.DataType_in = 7;
    EXPECT_EQ(f.exec(), QDialog::Rejected);
    EXPECT_FALSE(f.isVisible());
    ASSERT_EQ(boxes_.boxes.size(), 1);
    EXPECT_EQ(boxes_.boxes[0].kind, BoxKind::Error);
}
