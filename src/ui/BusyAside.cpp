#include "ui/BusyAside.h"

#include "foundation/diagnostics/BusyPanel.h"
#include "foundation/diagnostics/InputBlockingWait.h"
#include "foundation/text/Translate.h"

#include <QKeyEvent>
#include <atomic>
#include <memory>
#include <thread>

bool RunAsideWithBusyPanel(const QString &caption, std::function<void()> work)
{
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread([work = std::move(work), done] {
        try {
            work();
        } catch (...) {
        }
        done->store(true);
    }).detach();
    bool cancelled = false;
    WaitInputAllowList allow;
    allow.accepts = [&cancelled](const QEvent *event) {
        if (event->type() == QEvent::KeyPress && static_cast<const QKeyEvent *>(event)->key() == Qt::Key_Escape)
            cancelled = true;
        return false; // seen here, delivered nowhere
    };
    BusyPanelOn(caption);
    BusyPanelFooter(Tr(QStringLiteral("[1]ESC - отмена")));
    WaitBlockingInput([&] { return done->load() || cancelled; }, -1, allow);
    BusyPanelOff();
    return done->load();
}
