#include "main/MainFrm.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/diagnostics/TraceLog.h"
#include "main/HandOver.h"
#include "main/StartFlags.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>

TMainFormSmt::TMainFormSmt(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("MainFormSmt"));
    setWindowTitle(GV.AppNameVer);
    resize(900, 600);
    auto *placeholder = new QLabel(this);
    placeholder->setAlignment(Qt::AlignCenter);
    setCentralWidget(placeholder);
}

TMainFormSmt::~TMainFormSmt() = default;

bool TMainFormSmt::Init()
{
    const QString err = receiver_.listen(QString::fromLatin1(kMainWindowClass),
                                         [this](const platform::CopyDataBlock &b) { return WMCopyData(b); });
    if (!err.isEmpty())
        TraceLog(QStringLiteral("<<< Init: hand-over channel: ") + err);
    gStart.mainFormReady = true;
    return true;
}

void TMainFormSmt::ToTray() { hide(); }

void TMainFormSmt::ShowProg()
{
    show();
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
}

qint64 TMainFormSmt::WMCopyData(const platform::CopyDataBlock &block)
{
    if (!gStart.mainFormReady) {
        raise();
        activateWindow();
        return 0;
    }
    TraceLog(QStringLiteral("WMCopyData - begin"));
    const QString text = platform::CopyDataText(block);
    TraceLog(QStringLiteral("  st: ") + HandOverTraceText(text));
    const HandOverCommands c = ParseHandOverText(text, int(block.data.size()));
    if (c.needClose)
        gStart.needClose = true;
    if (c.showProgram)
        ShowProg();
    if (c.minimize)
        ToTray();
    if (c.quiet)
        gStart.quiet = true;
    for (const QString &id : c.refusedIds)
        TraceLog(QStringLiteral("<<< WMCopyData: -run=%1 refused: no task id").arg(id));
    for (int id : c.runTaskIds)
        queueFromCommandLine(id);
    TraceLog(QStringLiteral("WMCopyData - end"));
    // Closed after the answer has gone back to the sender.
    if (gStart.needClose)
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    return 1;
}

void TMainFormSmt::queueFromCommandLine(int taskId)
{
    // The start-up opens no catalogue connection (GV.cnSQLite stays unset),
    // so no task can be looked up: the id is traced and skipped, as an id
    // the catalogue does not hold.
    TraceLog(QStringLiteral("WMCopyData: -run task %1 skipped: no catalogue").arg(taskId));
}

void TMainFormSmt::closeEvent(QCloseEvent *event)
{
    receiver_.close();
    event->accept();
}
