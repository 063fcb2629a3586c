/*
 * Lets one updater window serve repeated starts. RunUpdater first sends an empty block to
 * kUpdaterWindowClass and returns if a receiver takes it. Otherwise it opens its own window and
 * listens under the same name, so the block of a later start raises that window.
 */
#include "updater_ui/UpdaterStart.h"
#include "foundation/diagnostics/ExceptionHandler.h"
#include "foundation/diagnostics/TraceLog.h"
#include "foundation/diagnostics/VersionBlock.h"
#include "platform/CopyData.h"
#include "ui/MessageBoxUi.h"
#include "updater_ui/MainFormUpd.h"

#include <QApplication>

namespace {
const QString kUpdaterWindowClass = QStringLiteral("TMainFormUpd");
}

int RunUpdater(int argc, char **argv)
{
    InstallGlobalExceptionHandler();
    ProgramVersionBlock();
    QApplication app(argc, argv);
    // a running updater listens under its window class: it comes to the front
    if (platform::SendCopyData(kUpdaterWindowClass, platform::CopyDataBlock{}))
        return 0;
    InstallMessageBoxUi();
    TMainFormUpd window;
    platform::CopyDataReceiver receiver;
    // The handler holds window by reference, so receiver is declared after it and closed while it
    // still exists. A failed listen is logged and the window opens all the same.
    const QString err = receiver.listen(kUpdaterWindowClass, [&window](const platform::CopyDataBlock &) {
        window.show();
        window.raise();
        window.activateWindow();
        return qint64(1);
    });
    if (!err.isEmpty())
        TraceLog(QStringLiteral("<<< Updater: ") + err);
    window.show();
    QApplication::exec();
    receiver.close();
    RemoveGlobalExceptionHandler();
    return 0;
}
