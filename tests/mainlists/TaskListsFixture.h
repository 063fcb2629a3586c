#pragma once
// A real catalogue of the current schema with the main window's lists on
// it: the task query, the four list models, and a stand-in main window that
// records the messages posted to it.
#include "mainlists/BackupsList.h"
#include "mainlists/RunLogList.h"
#include "catalogue/engine/SQLiteConnection.h"
#include "catalogue/engine/SQLiteQuery.h"
#include "mainlists/TaskTree.h"
#include "mainlists/TimeTableList.h"
#include "support/TempDir.h"
#include "support/TestInstallation.h"

#include <QObject>
#include <gtest/gtest.h>
#include <memory>

class TDM;

// Records the private window messages posted to it.
class MessageRecorder : public QObject {
public:
    bool event(QEvent *e) override;
    // Delivers what is queued and gives the message numbers received so far.
    QList<int> Received();
    void Clear();

private:
    QList<int> received_;
};

class TaskListsTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    QString dbPath() const { return dir_.file(QStringLiteral("VarnokBackup.tid")); }
    // Re-reads the task query and rebuilds the tree.
    void rebuild();
    TTaskNode *node(int id) const { return FindTaskNodeById(tree_, id); }
    // "id:sort:parent_id" per task in id order, read with the sqlcipher tool.
    QStringList storedOrder() const;
    // Node names in depth-first order, children indented by "  ".
    QStringList shown() const;
    void sql(const QString &statement);
    // The first column of the first row.
    QVariant scalar(const QString &statement);

    TestDir dir_;
    std::unique_ptr<TestInstallation> installation_;
    std::unique_ptr<TSQLiteConnection> cn_;
    std::unique_ptr<TSQLiteQuery> qrTasks_;
    std::unique_ptr<TDM> dm_;
    MessageRecorder window_;
    TTasksModel tree_;
};
