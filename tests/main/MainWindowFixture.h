/*
 * Each test gets its own temporary directory, bus and catalogue, while the settings the program
 * keeps process-wide are redirected for the test and put back afterwards. The constructor writes
 * the files, SetUp changes the globals and loads the data module, and the test then prepares
 * parameters, flags and answers before open() builds the window. Box requests come back through a
 * handler into the fixture's lists. TearDown takes things apart from the window down, because the
 * window's clean-up still works on the open catalogue.
 */
#pragma once
// The main window on a real catalogue of two tasks ("Documents" and the
// disabled "Old"), with the service stand-in for the shared buffers and the
// systemd stand-in for the service's state. Boxes are recorded in boxes_
// and answered from answers_ (refused when it runs out), input boxes with inputText_.
#include "catalogue/engine/CatalogueRetries.h"
#include "catalogue/startup/DataModule.h"
#include "catalogue/stores/Params.h"
#include "catalogue/engine/SQLiteConnection.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/diagnostics/MessageBoxes.h"
#include "foundation/service/SharedBuffers.h"
#include "foundation/service/SvcwardenStart.h"
#include "foundation/text/TextLines.h"
#include "main/MainFrm.h"
#include "main/StartFlags.h"
#include "main/StartUp.h"
#include "main/TaskCommandsBinding.h"
#include "main/TaskListsPanel.h"
#include "main/TrayRules.h"
#include "platform/CopyData.h"
#include "platform/RuntimeDir.h"
#include "platform/ServiceManager.h"
#include "platform/SystemCodes.h"
#include "support/CatalogueBuilder.h"
#include "support/FakeService.h"
#include "support/SystemdStandIn.h"
#include "support/TempDir.h"
#include "support/TestInstallation.h"
#include "support/TestShots.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <gtest/gtest.h>


inline const QString kUnit = QStringLiteral("VarnokBackupSummit.service");

class MainWindowFixture : public ::testing::Test {
protected:
    MainWindowFixture() : bus_(dir_.file(QStringLiteral("units")))
    {
        dir_.write(QStringLiteral("units/") + kUnit, SystemdStandIn::UnitFile(QStringLiteral("Varnok Backup Summit")));
        // ServiceUnitFolder must name the folder given to bus_, so that both sides see the same
        // unit file.
        dir_.write(QStringLiteral("VarnokBackup.conf"),
                   QStringLiteral("[Settings]\nCatalogueKey=\"%1\"\nServiceUnitFolder=%2\n")
                       .arg(kTestKey, dir_.file(QStringLiteral("units")))
                       .toUtf8());
    }
    void SetUp() override
    {
        // A failed assertion here skips the rest of SetUp and the test body, but TearDown still
        // runs, so it must cope with null pointers.
        ASSERT_TRUE(bus_.startError().isEmpty()) << qPrintable(bus_.startError());
        // Leaves time to see state 2 (starting) between 1 (stopped) and 4 (running).
        bus_.control(QStringLiteral("SetTransitionMs"), {200u});
        saved_ = GV;
        // A hand-over channel of this test's own.
        qputenv("VARNOK_RUNTIME_DIR", dir_.file(QStringLiteral("run")).toUtf8());
        ASSERT_EQ(platform::CheckRuntimeDir(), QString());
        QFile::copy(ProgramDir() + QStringLiteral("/qk.lng"), dir_.file(QStringLiteral("qk.lng")));
        UseTestProgramIdentity();
        GV.SrvNameInternal = QStringLiteral("VarnokBackupSummit");
        GV.SrvNameDisplay = QStringLiteral("Varnok Backup Summit");
        GV.IsCriticalError = false;
        GV.IsMyCleanedUpAlready = false;
        gStart = StartFlags{};
        // A desktop with a tray unless a test takes it away.
        SetTrayAvailability([this] { return trayAvailable_; });
        CatalogueRetrySettings().lookupNotFoundPauseMs = 1;
        savedLink_ = SharedLinkTimingSettings();
        SharedLinkTimingSettings().openPauseMs = 1;
        SetMessageBoxHandler([this](const BoxRequest &r) {
            boxes_ << BoxKindName(r.kind) + QLatin1Char('|') + r.text;
            BoxAnswer a;
            // Answers are used up in order, one for each box.
            a.result = answers_.isEmpty() ? BoxRefusal(r) : answers_.takeFirst();
            a.inputText = inputText_;
            return a;
        });
        {
            // The inner block releases this connection before the data module is created.
            auto cn = MakeTestCatalogue(dir_.file(QStringLiteral("VarnokBackup.tid")), CatalogueShape::Current);
            task_ = AddTask(cn.get(), {{QStringLiteral("name"), QStringLiteral("Documents")}});
            disabled_ = AddTask(cn.get(), {{QStringLiteral("name"), QStringLiteral("Old")}, {QStringLiteral("IsEnabled"), 0}});
            if (!lang_.isEmpty())
                SetIniParams(cn.get(), {{QStringLiteral("Lang"), lang_}});
        }
        if (!dmHooks_.mainFormCleanUp)
            dmHooks_.mainFormCleanUp = MainFormCleanUp; // as the program installs it
        dm_ = std::make_unique<TDM>(dmHooks_);
        dm_->DataModuleCreate({});
        ASSERT_TRUE(dm_->Ready()) << boxes_.join(QLatin1Char('\n')).toStdString();
        SetDM(dm_.get());
        QString error;
        // With "1" the start button would first ask about the system account, and tests that start
        // the service would meet an extra box.
        SetParam(QStringLiteral("AskLocalSystemService"), QStringLiteral("0"), error);
        // The buffers appear only when a test calls create(); a service that is active without
        // them makes the window's Init end the program.
        service_ = std::make_unique<FakeService>(SharedMemorySuffix());
    }
    void TearDown() override
    {
        // A test may have cleaned up already, so this can be the second call.
        if (window_)
            window_->MyCleanUp();
        window_.reset();
        CloseSharedMemoryPointers();
        service_.reset();
        // The global pointer is cleared first, so it never points to a destroyed module.
        SetDM(nullptr);
        dm_.reset();
        SetMessageBoxHandler(nullptr);
        SetTrayAvailability(nullptr);
        // A test's starter may capture locals of the test body, which are gone by now.
        SetElevatedStarter(nullptr);
        CatalogueRetrySettings() = CatalogueRetries{};
        SharedLinkTimingSettings() = savedLink_;
        ClearParams();
        gStart = StartFlags{};
        GV = saved_;
        qunsetenv("VARNOK_RUNTIME_DIR");
    }
    TMainFormSmt &open()
    {
        window_ = std::make_unique<TMainFormSmt>();
        // EXPECT, since ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(window_->Init());
        return *window_;
    }
    // Service-state ticks until the state is seen.
    bool reaches(int state)
    {
        // Ticks are called directly while events are processed, for up to 10 seconds; open() must
        // have run.
        return QTest::qWaitFor([&] {
            window_->ServiceStateTimerTimer();
            return window_->LastServiceState() == state;
        }, 10000);
    }
    QString trace() const { return QString::fromUtf8(dir_.read(QStringLiteral("trace.log"))); }
    // Counts from zero: statusLine(1) is the second line, and a line past the end gives an empty
    // string.
    QString statusLine(int n) { return SplitTextLines(service_->text(QStringLiteral("BSThread_file_"))).value(n); }

    // Declared first because installation_ and bus_ are built from it; it is also destroyed last.
    TestDir dir_;
    TestInstallation installation_{dir_};
    SystemdStandIn bus_;
    TGlobalVariables saved_;
    SharedLinkTimings savedLink_;
    QStringList boxes_;
    QList<int> answers_;
    TDMHooks dmHooks_; // set by a test's constructor
    QString inputText_; // what input boxes are answered with
    std::unique_ptr<TDM> dm_;
    std::unique_ptr<FakeService> service_;
    std::unique_ptr<TMainFormSmt> window_;
    int task_ = 0, disabled_ = 0;
    QString lang_; // the interface's language when set by a test's constructor
    // Read at each query, so a test can change it while the window is open.
    bool trayAvailable_ = true;
};

