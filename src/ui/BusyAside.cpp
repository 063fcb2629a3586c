/*
 * Starts the work on another thread, holds the calling thread in an input-blocking wait, and
 * reports whether the work or Esc ended it.
 */
#include "ui/BusyAside.h"

#include "foundation/diagnostics/BusyPanel.h"
#include "foundation/diagnostics/InputBlockingWait.h"
#include "foundation/text/Translate.h"

#include <QKeyEvent>

bool RunAsideWithBusyPanel(const QString &name, const QString &caption, TAsideWorkFn work)
{
    const std::shared_ptr<TAsideWork> running = StartAsideWork(name, std::move(work));
    bool cancelled = false;
    WaitInputAllowList allow;
    allow.accepts = [&cancelled](const QEvent *event) {
        if (event->type() == QEvent::KeyPress && static_cast<const QKeyEvent *>(event)->key() == Qt::Key_Escape)
            cancelled = true;
        return false; // seen here, delivered nowhere
    };
    BusyPanelOn(caption);
    BusyPanelFooter(Tr(QStringLiteral("[1]ESC - отмена")));
    WaitBlockingInput([&] { return running->Done || cancelled; }, -1, allow);
    BusyPanelOff();
    // Esc just raises the flag: the work shares `running` and may still finish after this function
    // has returned.
    if (!running->Done)
        running->Cancel = true;
    return running->Done;
}
