/*
 * Tests the X display with a trial connection that is closed at once, unless the environment
 * points to another platform, and puts the reason for a failure into the returned text.
 */
#include "platform/DisplayCheck.h"

#include <X11/Xlib.h>

namespace platform {

QString UnreachableDisplay()
{
    const QString platformName = qEnvironmentVariable("QT_QPA_PLATFORM");
    if (!platformName.isEmpty() && !platformName.startsWith(QLatin1String("xcb")))
        return {};
    // An explicit xcb setting does not leave here, so DISPLAY is then tested even inside a Wayland
    // session.
    if (platformName.isEmpty() && !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return {};
    const QByteArray display = qgetenv("DISPLAY");
    if (!display.isEmpty()) {
        if (Display *d = XOpenDisplay(display.constData())) {
            XCloseDisplay(d);
            return {};
        }
    }
    const QString what = display.isEmpty() ? QStringLiteral("DISPLAY is not set")
                                            : QStringLiteral("the display \"%1\" cannot be reached")
                                                  .arg(QString::fromLocal8Bit(display));
    return QStringLiteral("No display for the windows (%1): start the program in a desktop session, set DISPLAY to a "
                          "running X server, or run it under xvfb-run.")
        .arg(what);
}

} // namespace platform
