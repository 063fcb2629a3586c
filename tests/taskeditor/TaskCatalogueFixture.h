#pragma once
// A real encrypted catalogue of the current schema for the task editor's
// tests, with one saved FTP and one SMTP connection and its parameters loaded.
#include "catalogue/engine/CatalogueRetries.h"
#include "catalogue/stores/Params.h"
#include "catalogue/engine/SQLiteConnection.h"
#include "catalogue/stores/SavedConnections.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "support/CatalogueBuilder.h"
#include "support/TempDir.h"
#include "support/TestInstallation.h"
#include "taskeditor/TaskRecordFixtures.h"

#include <gtest/gtest.h>
#include <memory>

namespace taskfixtures {

class TaskCatalogueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        installation_ = std::make_unique<TestInstallation>(dir_);
        CatalogueRetrySettings().retryPauseMs = 1;
        cn_ = MakeTestCatalogue(dir_.file(QStringLiteral("VarnokBackup.tid")), CatalogueShape::Current);
        GV.cnSQLite = cn_.get();
        InstallConnectionDataTypeLookup(cn_.get());
        LoadParams(cn_.get());
        AddConnection(cn_.get(), ckFTP, QStringLiteral("FTPAddress=ftp.example.org#FTPport=21#FTPlogin=web"), QString(),
                      kFtpConnection);
        AddConnection(cn_.get(), ckSMTP, QStringLiteral("FromEmail=a@example.org#SMTPHost=smtp.example.org"), QString(),
                      kSmtpConnection);
    }
    void TearDown() override
    {
        GV.cnSQLite = nullptr;
        cn_.reset();
        CatalogueRetrySettings() = CatalogueRetries{};
        installation_.reset();
    }
    // Stores the record as a new row; its id.
    int save(TTaskRecord t)
    {
        SaveTaskRecord(cn_.get(), t);
        return t.id;
    }

    TestDir dir_;
    std::unique_ptr<TestInstallation> installation_;
    std::unique_ptr<TSQLiteConnection> cn_;
};

} // namespace taskfixtures
