// "-run=" ids handed over to the running main window are queued for the
// service through the data module's task list, or skipped while the link
// to the service is closed.
#include "catalogue/CatalogueRetries.h"
#include "catalogue/DataModule.h"
#include "catalogue/SQLiteConnection.h"
#include "catalogue/Params.h"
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

TEST(CommandLineRun, IdsAreQueuedWhileTheLinkIsOpenAndSkippedOtherwise)
{
    const TGlobalVariables saved = GV;
    TestDir dir;
    {
        TestInstallation installation(dir);
        QFile::copy(ProgramDir() + QStringLiteral("/qk.lng"), dir.file(QStringLiteral("qk.lng")));
        GV.AppName = QStringLiteral("Varnok Backup Summit");
        GV.AppNameVer = GV.AppName + QStringLiteral(" 7.1");
        GV.ShortAbbr = QStringLiteral("QKSmt");
        GV.Edition = QStringLiteral("Smt");
        GV.DateVer = QStringLiteral("07.12.2025");
        CatalogueRetrySettings().lookupNotFoundPauseMs = 1;
        QStringList boxes;
        SetMessageBoxHandler([&](const BoxRequest &r) { boxes << r.text; return BoxAnswer{}; });
        {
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

        FakeService service(SharedMemorySuffix());
        service.create();
        QString error;
        OpenSharedMemoryPointers(SharedMemorySuffix(), error);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        EXPECT_EQ(window.WMCopyData(platform::CopyDataFromText(QStringLiteral("-run=12;x;15#"))), 1);
        const QString queue = service.text(QStringLiteral("Queue_buffer_"));
        EXPECT_TRUE(queue.contains(QStringLiteral("twelve")) && queue.contains(QStringLiteral("fifteen"))) << queue.toStdString();
        EXPECT_LT(queue.indexOf(QStringLiteral("twelve")), queue.indexOf(QStringLiteral("fifteen")));

        CloseSharedMemoryPointers();
        service.setText(QStringLiteral("Queue_buffer_"), QString());
        EXPECT_EQ(window.WMCopyData(platform::CopyDataFromText(QStringLiteral("-run=12;15#"))), 1);
        const QString trace = QString::fromUtf8(dir.read(QStringLiteral("trace.log")));
        EXPECT_TRUE(trace.contains(QStringLiteral("-run task 12 skipped: the link to the service is not open")));
        EXPECT_TRUE(trace.contains(QStringLiteral("-run task 15 skipped: the link to the service is not open")));
        EXPECT_EQ(service.text(QStringLiteral("Queue_buffer_")), QString());
        // An id the catalogue does not hold is skipped as well.
        EXPECT_EQ(window.WMCopyData(platform::CopyDataFromText(QStringLiteral("-run=99#"))), 1);
        EXPECT_TRUE(QString::fromUtf8(dir.read(QStringLiteral("trace.log"))).contains(QStringLiteral("-run task 99 skipped")));

        gStart.mainFormReady = false;
        SetDM(nullptr);
        SetMessageBoxHandler(nullptr);
        CatalogueRetrySettings() = CatalogueRetries{};
        ClearParams();
    }
    GV = saved;
}
