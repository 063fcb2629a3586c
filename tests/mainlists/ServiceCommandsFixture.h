/*
 * Gives each test of the service-following code its own small installation. Tasks go in through
 * addTask() and reach the query and the window's tree only with readTasks(); setStatus() then
 * plays the service, and statusLines(), trace() and scalar() show what came of it. SetUp() builds
 * from the directory up to the link, and TearDown() first cuts the global pointers and callbacks
 * to an object and then destroys it.
 */
#pragma once
// A catalogue of the current schema with its parameters loaded, the
// service stand-in with the link open, the task query that notices and
// commands read, and a main-window stand-in.
#include "MainWindowStandIn.h"
#include "catalogue/engine/CatalogueRetries.h"
#include "catalogue/stores/ColumnLists.h"
#include "catalogue/stores/Params.h"
#include "catalogue/engine/RunSQLite.h"
#include "mainlists/ServiceFollow.h"
#include "catalogue/engine/SQLiteConnection.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/service/ServiceProtocol.h"
#include "foundation/service/SharedBuffers.h"
#include "foundation/text/TextLines.h"
#include "support/CatalogueBuilder.h"
#include "support/FakeTranslation.h"
#include "support/ServiceLinkFixture.h"
#include "support/TestInstallation.h"

#include <gtest/gtest.h>
#include <memory>

class ServiceCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        installation_ = std::make_unique<TestInstallation>(dir_);
        // Keeps retries quick. The settings outlive a test, so TearDown() puts the defaults back.
        CatalogueRetrySettings().retryPauseMs = 1;
        cn_ = MakeTestCatalogue(dbPath(), CatalogueShape::Current);
        GV.cnSQLite = cn_.get();
        LoadParams(cn_.get());
        ASSERT_TRUE(GetFieldListWithoutBLOB_AllTables(cn_.get()));
        link_ = std::make_unique<LinkedService>();
        link_->createAndOpen();
        // The lambda looks tasks_ up at each call, so it follows readTasks() when that replaces
        // the query; before the first read it returns null.
        SetTasksQueryProvider([this] { return tasks_.get(); });
    }
    void TearDown() override
    {
        // Goes first because the provider would otherwise still reach for the query destroyed
        // below; that query in turn goes before the connection it ran on.
        SetTasksQueryProvider(nullptr);
        link_.reset();
        tasks_.reset();
        ClearParams();
        GV.cnSQLite = nullptr;
        cn_.reset();
        installation_.reset();
        CatalogueRetrySettings() = CatalogueRetries{};
    }

    // Re-reads the task query (every column) and puts each row into the stand-in's tree.
    void readTasks()
    {
        tasks_.reset();
        RunSQLite(cn_.get(), QStringLiteral("SELECT * FROM Tasks ORDER BY parent_id, sort"), true, tasks_, true, false);
        window_.tree.clear();
        // The loop leaves the query at its end, so a reader has to position it again.
        for (tasks_->First(); !tasks_->Eof(); tasks_->Next()) {
            TTask t;
            t.id = tasks_->FieldByName(QStringLiteral("id")).AsInteger();
            t.parent_id = tasks_->FieldByName(QStringLiteral("parent_id")).AsInteger();
            t.TaskType = tasks_->FieldByName(QStringLiteral("TaskType")).AsByte();
            t.name = tasks_->FieldByName(QStringLiteral("name")).AsString();
            t.IsEnabled = tasks_->FieldByName(QStringLiteral("IsEnabled")).AsInteger() == 1;
            t.IsScheduled = tasks_->FieldByName(QStringLiteral("IsScheduled")).AsInteger() == 1;
            t.BackupType = tasks_->FieldByName(QStringLiteral("BackupType")).AsByte();
            window_.tree << t;
        }
    }
    int addTask(const QString &name, const QVariantMap &more = {})
    {
        QVariantMap values = more;
        // Inserted last, so the name argument wins over a "name" key in more.
        values.insert(QStringLiteral("name"), name);
        return AddTask(cn_.get(), values);
    }

    QString dbPath() const { return dir_.file(QStringLiteral("VarnokBackup.tid")); }
    FakeService &service() { return link_->service(); }
    QString trace() const { return QString::fromUtf8(dir_.read(QStringLiteral("trace.log"))); }
    QVariant scalar(const QString &sql) const
    {
        std::unique_ptr<TSQLiteQuery> qr;
        RunSQLite(cn_.get(), sql, true, qr, true, false);
        return qr->IsEmpty() ? QVariant() : qr->Fields(0).Value();
    }
    // A status buffer of 32 lines with the given lines set.
    void setStatus(const QMap<int, QString> &lines)
    {
        // Blank lines plus the idle values: no task, an ended run, and "-" for time left and
        // speed. The given lines overwrite these.
        QStringList all(32);
        all[BSLine::TaskId] = QStringLiteral("-1");
        all[BSLine::RunState] = QStringLiteral("ENDED");
        all[BSLine::TimeLeft] = all[BSLine::Speed] = QStringLiteral("-");
        for (auto it = lines.begin(); it != lines.end(); ++it) {
            // Log text may run past the end: key 32 grows the list to 33 lines.
            while (all.size() <= it.key())
                all << QString();
            all[it.key()] = it.value();
        }
        service().setText(QStringLiteral("BSThread_file_"), JoinTextLines(all));
    }
    QStringList statusLines() { return SplitTextLines(service().text(QStringLiteral("BSThread_file_"))); }

    // Declared first and so destroyed last, after the members that use files in it.
    TestDir dir_;
    FakeTranslation translation_{QStringLiteral("ru")};
    std::unique_ptr<TestInstallation> installation_;
    std::unique_ptr<TSQLiteConnection> cn_;
    std::unique_ptr<LinkedService> link_;
    std::unique_ptr<TSQLiteQuery> tasks_;
    MainWindowStandIn window_;
    int curTask_ = -1;
    bool pausedNow_ = false, pausedShown_ = false;
    int frame_ = 0;
    // Stays below the four fields it is built from, since members are initialised in declaration
    // order; curTask_ starts at -1, no running task.
    TRunFollowState state_{curTask_, pausedNow_, pausedShown_, frame_};
};
