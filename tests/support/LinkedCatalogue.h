#pragma once
#include "catalogue/stores/RunQueue.h"
#include "catalogue/engine/SQLiteConnection.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/text/CommonStrings.h"
#include "support/CatalogueBuilder.h"
#include "support/ServiceLinkFixture.h"
#include "support/TestInstallation.h"

#include <gtest/gtest.h>
#include <memory>

// The task ids of the queue in the shared buffer, in queue order.
inline QList<int> QueuedTaskIds()
{
    TMassQueue queue;
    ReadQueueFromBuffer(queue);
    QList<int> ids;
    for (const TQueue &q : queue)
        ids << q.task_id;
    return ids;
}

// A catalogue of the current schema as GV.cnSQLite in a working folder of
// its own, and the service stand-in with the link open.
class LinkedCatalogueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TranslateCommonStrings();
        installation_ = std::make_unique<TestInstallation>(dir_);
        cn_ = MakeTestCatalogue(dir_.file(QStringLiteral("VarnokBackup.tid")), CatalogueShape::Current);
        GV.cnSQLite = cn_.get();
        link_ = std::make_unique<LinkedService>();
        link_->createAndOpen();
    }
    void TearDown() override
    {
        link_.reset();
        GV.cnSQLite = nullptr;
        cn_.reset();
        installation_.reset();
    }

    TestDir dir_;
    std::unique_ptr<TestInstallation> installation_;
    std::unique_ptr<TSQLiteConnection> cn_;
    std::unique_ptr<LinkedService> link_;
};
