#include "foundation/diagnostics/MessageBoxes.h"
#include "svcwarden/Svcwarden.h"
#include "ui/MessageBoxUi.h"

#include <QApplication>
#include <memory>

// Boxes need a display; without one (and without the box log of unattended
// runs) their texts go to standard error.
int main(int argc, char **argv)
{
    const bool boxLog = !qEnvironmentVariableIsEmpty("VARNOK_MSGBOX_LOG");
    const bool display = (!qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
                      && qEnvironmentVariable("QT_QPA_PLATFORM") != QLatin1String("offscreen");
    std::unique_ptr<QCoreApplication> app;
    if (boxLog || display) {
        app = std::make_unique<QApplication>(argc, argv);
        InstallMessageBoxUi();
    } else {
        // With no handler installed every box goes to standard error.
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    QCoreApplication::setApplicationName(QStringLiteral("Svcwarden"));
    return RunSvcwarden(QCoreApplication::arguments());
}
