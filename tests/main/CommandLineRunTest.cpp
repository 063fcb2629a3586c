// "-run=" ids handed over to the running main window are skipped while the
// service was not seen running, after the offer to start it.
#include "catalogue/engine/CatalogueRetries.h"
#include "catalogue/startup/DataModule.h"
#include "catalogue/engine/SQLiteConnection.h"
#include "catalogue/stores/Params.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/diagnostics/MessageBoxes.h"
#include "foundation/service/SharedBuffers.h"
#include "main/MainFrm.h"
#include "main/StartFlags.h"
#include "platform/CopyData.h"
#include "support/CatalogueBuilder.h"
#include "support/FakeService.h"
#include "support/TempDir.h"
#include "support/TestInstallation.h"

#include <QFile>
#include <gtest/gtest.h>

// Sends "-run=" texts to a real main window the way a second program instance would and checks
// that nothing reaches the service. A test catalogue with tasks 12 and 15 is built first, then the
// data module opens it, then the window is made on top of that module. A fake service supplies the
// shared buffers, and the outcome is read from the trace log, the recorded message boxes and the
// queue buffer.
TEST(CommandLineRun, IdsAreSkippedWhileTheServiceIsNotSeenRunning)
{
    // The test changes process-wide state, so the globals are copied here and put back after the
    // installation has gone.
    const TGlobalVariables saved = GV;
    TestDir dir;
    {
        TestInstallation installation(dir);
        QFile::copy(ProgramDir() + QStringLiteral("/qk.lng"), dir.file(QStringLiteral("qk.lng")));
        UseTestProgramIdentity();
        CatalogueRetrySettings().lookupNotFoundPauseMs = 1;
        QStringList boxes;
        // Records each question and returns a default answer, which here counts as declining the
        // offer.
        SetMessageBoxHandler([&](const BoxRequest &r) { boxes << r.text; return BoxAnswer{}; });
        {
            // The inner scope closes this connection before the data module opens the same file.
            auto cn = MakeTestCatalogue(dir.file(QStringLiteral("VarnokBackup.tid")), CatalogueShape::Current);
            AddTask(cn.get(), {{QStringLiteral("id"), 12}, {QStringLiteral("name"), QStringLiteral("twelve")}});
            AddTask(cn.get(), {{QStringLiteral("id"), 15}, {QStringLiteral("name"), QStringLiteral("fifteen")}});
        }
        TDM dm;
        dm.DataModuleCreate({});
        ASSERT_TRUE(dm.Ready()) << boxes.join(QLatin1Char('\n')).toStdString();
        SetDM(&dm);
        dm.RequeryTasks();
        TMainFormSmt window;
        gStart.mainFormReady = true;

        // The service was never seen running: each id offers to start it
        // (declined here) and is skipped, though the buffers are open.
        FakeService service(SharedMemorySuffix());
        service.create();
        QString error;
        OpenSharedMemoryPointers(SharedMemorySuffix(), error);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        EXPECT_EQ(window.WMCopyData(platform::CopyDataFromText(QStringLiteral("-run=12;15#"))), 1);
        const QString trace = QString::fromUtf8(dir.read(QStringLiteral("trace.log")));
        EXPECT_TRUE(trace.contains(QStringLiteral("-run task 12 skipped: the link to the service is not open")));
        EXPECT_TRUE(trace.contains(QStringLiteral("-run task 15 skipped: the link to the service is not open")));
        // An empty queue shows that neither id was handed over, although the buffers exist and are
        // open.
        EXPECT_EQ(service.text(QStringLiteral("Queue_buffer_")), QString());
        // One offer per id, so two ids give two boxes.
        ASSERT_EQ(boxes.size(), 2);
        EXPECT_TRUE(boxes[0].endsWith(QStringLiteral("Do it now?"))) << boxes[0].toStdString();
        CloseSharedMemoryPointers();
        // An id the catalogue does not hold is skipped before any question.
        EXPECT_EQ(window.WMCopyData(platform::CopyDataFromText(QStringLiteral("-run=99#"))), 1);
        EXPECT_TRUE(QString::fromUtf8(dir.read(QStringLiteral("trace.log"))).contains(QStringLiteral("-run task 99 skipped")));
        EXPECT_EQ(boxes.size(), 2);

        gStart.mainFormReady = false;
        // The module is a local object; the global pointer is cleared before it is destroyed at
        // the end of the block.
        SetDM(nullptr);
        SetMessageBoxHandler(nullptr);
        CatalogueRetrySettings() = CatalogueRetries{};
        ClearParams();
    }
    GV = saved;
}
