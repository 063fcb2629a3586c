/*
 * Prepares a catalogue, a data module and the tasks tree for the list tests, and records window
 * messages sent to the main form. rebuild() fills tree_ through the callbacks in its Env; shown()
 * then tells what the tree displays, while storedOrder() tells what the database file holds, so a
 * test can compare the two sides.
 */
#include "TaskListsFixture.h"
#include "support/CatalogueFixture.h"

#include "catalogue/engine/CatalogueRetries.h"
#include "catalogue/stores/ColumnLists.h"
#include "catalogue/startup/DataModule.h"
#include "catalogue/stores/Params.h"
#include "catalogue/engine/RunSQLite.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "platform/WindowMessages.h"
#include "support/CatalogueBuilder.h"

#include <QCoreApplication>
#include <QRegularExpression>

bool MessageRecorder::event(QEvent *e)
{
    // Keeps just the message number and reports the event as handled; other events take the usual
    // way.
    if (e->type() == platform::WindowMessageEvent::eventType()) {
        received_ << static_cast<platform::WindowMessageEvent *>(e)->msg;
        return true;
    }
    return QObject::event(e);
}

QList<int> MessageRecorder::Received()
{
    // Delivers what is still queued for this object, so posted messages count without a running
    // event loop.
    QCoreApplication::sendPostedEvents(this);
    return received_;
}

void MessageRecorder::Clear()
{
    // Delivers before clearing; otherwise a message posted earlier would turn up in the next
    // Received().
    QCoreApplication::sendPostedEvents(this);
    received_.clear();
}

void TaskListsTest::SetUp()
{
    installation_ = std::make_unique<TestInstallation>(dir_);
    CatalogueRetries &r = CatalogueRetrySettings();
    // Starts from the defaults, so fields not set here have known values; two tries with 1 ms
    // pauses let failing lookups end quickly.
    r = CatalogueRetries{};
    r.maxTries = 2;
    r.retryPauseMs = 1;
    r.locatePauseMs = 1;
    r.lookupErrorPauseMs = 1;
    r.lookupNotFoundPauseMs = 1;
    cn_ = MakeTestCatalogue(dbPath(), CatalogueShape::Current);
    GV.cnSQLite = cn_.get();
    ClearParams();
    LoadParams(cn_.get());
    ASSERT_TRUE(GetFieldListWithoutBLOB_AllTables(cn_.get()));
    dm_ = std::make_unique<TDM>();
    SetDM(dm_.get());
    GV.MainForm_handle = &window_;
    // The callbacks read the members when called, so they keep working after requeryTasks replaces
    // the query.
    tree_.Env.connection = [this] { return cn_.get(); };
    tree_.Env.tasks = [this] { return qrTasks_.get(); };
    tree_.Env.requeryTasks = [this] { ReadTaskQuery(cn_.get(), qrTasks_); };
}

void TaskListsTest::TearDown()
{
    // The tree goes first, while the query and connection its callbacks hand out still exist.
    tree_.Clear();
    GV.MainForm_handle = nullptr;
    SetDM(nullptr);
    dm_.reset();
    qrTasks_.reset();
    GV.cnSQLite = nullptr;
    cn_.reset();
    ClearParams();
    CatalogueRetrySettings() = CatalogueRetries{};
    installation_.reset();
}

void TaskListsTest::rebuild()
{
    RebuildTasksTree(tree_);
}

void TaskListsTest::sql(const QString &statement)
{
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_TRUE(RunSQLite(cn_.get(), statement, true, false)) << statement.toStdString();
}

QVariant TaskListsTest::scalar(const QString &statement)
{
    std::unique_ptr<TSQLiteQuery> qr;
    // A failed statement and an empty result both give an invalid QVariant.
    if (!RunSQLite(cn_.get(), statement, true, qr, true, false) || qr->IsEmpty())
        return {};
    qr->First();
    return qr->Fields(0).Value();
}

QStringList TaskListsTest::storedOrder() const
{
    // A separate tool reads the file, so only committed changes appear. A row 3|2|-1 becomes
    // "3:2:-1".
    const CliResult r = RunSqlcipherCli(
        dbPath(), SqlcipherKeyCommands(kTestKey) + QStringLiteral("SELECT id, sort, parent_id FROM Tasks ORDER BY id;\n"));
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    QStringList rows;
    static const QRegularExpression row(QStringLiteral("^-?\\d+\\|"));
    for (const QString &line : r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (row.match(line).hasMatch()) // the tool's notices are no rows
            rows << QString(line).replace(QLatin1Char('|'), QLatin1Char(':'));
    return rows;
}

QStringList TaskListsTest::shown() const
{
    QStringList names;
    tree_.ForEach([&names](TVTNode *n) {
        // A node directly under the root has no grandparent and gets no indent; all deeper levels
        // get the same two spaces.
        const QString indent = n->parent && n->parent->parent ? QStringLiteral("  ") : QString();
        names << indent + TTasksModel::TaskNode(n)->task.name;
    });
    return names;
}
