/*
 * Computes a window's size and minimum from its layout, the wanted size and the screen.
 */
#include "ui/WindowSize.h"

#include "ui/ControlHelpers.h"

#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QWidget>

void FitWindowSize(QWidget *window, QSize preferred)
{
    // A pending layout is applied first so that the size hint is current.
    if (QLayout *layout = window->layout())
        layout->activate();
    const QSize needed = window->minimumSizeHint().expandedTo(window->minimumSize());
    QSize size = preferred.isValid() ? QSize(MyScale(preferred.width(), window), MyScale(preferred.height(), window))
                                    : window->size();
    size = size.expandedTo(needed);
    const QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QSize area = screen->availableGeometry().size();
        // Cutting comes after growing, so the screen wins: 1200 needed on an area 1080 high gives
        // 1080, for the minimum too.
        size = size.boundedTo(area);
        window->setMinimumSize(needed.boundedTo(area));
    } else {
        window->setMinimumSize(needed);
    }
    window->resize(size);
}
