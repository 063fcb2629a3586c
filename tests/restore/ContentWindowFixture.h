#pragma once
// A task with a full and two incremental plain-copy backups of a small tree
// and the backup contents window opened over some of them, offscreen.
#include "catalogue/engine/SQLiteConnection.h"
#include "mainlists/ListCommands.h"
#include "foundation/text/CommonStrings.h"
#include "restore/ui/BackupContentFrm.h"
#include "support/BackupFixture.h"
#include "support/CatalogueBuilder.h"
#include "support/FakeTranslation.h"
#include "support/TempDir.h"
#include "support/TestInstallation.h"

#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

class ContentWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        TranslateCommonStrings();
        cn_ = MakeTestCatalogue(dir_.file(QStringLiteral("VarnokBackup.tid")), CatalogueShape::Current);
        fx_ = std::make_unique<BackupFixture>(cn_.get(), dir_.file(QStringLiteral("fx")));
        fx_->WriteFile(QStringLiteral("a.txt"), "a");
        fx_->WriteFile(QStringLiteral("dir1/b.txt"), "b1");
        fx_->WriteFile(QStringLiteral("dir1/c.txt"), "c");
        full_ = fx_->RunBackup(1);
        fx_->WriteFile(QStringLiteral("dir1/b.txt"), "b2-longer");
        inc1_ = fx_->RunBackup(3);
        fx_->WriteFile(QStringLiteral("new/n.txt"), "n");
        inc2_ = fx_->RunBackup(3);
    }
    std::unique_ptr<TBackupContentForm> open(const QString &ids)
    {
        auto form = std::make_unique<TBackupContentForm>(cn_.get());
        form->State.backups_st_in = ids;
        QString view, summary;
        SetRestorePopupCaptions(1, 3, view, summary); // the caption the main window gives
        form->lblSummary->setText(summary);
        const QString error = form->Init();
        EXPECT_EQ(error, "");
        form->show();
        // the first display runs 50 ms after showing and ends with the list's caption
        EXPECT_TRUE(QTest::qWaitFor([&] { return !form->lblFiles->text().isEmpty(); }, 10000));
        return form;
    }

    TestDir dir_;
    TestInstallation install_{dir_};
    FakeTranslation russian_{QStringLiteral("ru")};
    std::unique_ptr<TSQLiteConnection> cn_;
    std::unique_ptr<BackupFixture> fx_;
    int full_ = 0, inc1_ = 0, inc2_ = 0;
};
