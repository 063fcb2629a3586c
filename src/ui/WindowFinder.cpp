/*
 * Searches the application's top-level widgets by exact, case-sensitive class name and registers
 * that search with the platform layer.
 */
#include "ui/WindowFinder.h"

#include "platform/WindowMessages.h"

#include <QApplication>
#include <QWidget>

QWidget *FindTopLevelByClassName(const QString &className)
{
    const QByteArray name = className.toLatin1();
    // className() names the nearest class that has Q_OBJECT, so a form without that macro is not
    // found under its own name.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (name == w->metaObject()->className())
            return w;
    return nullptr;
}

void InstallWindowFinder()
{
    platform::SetWindowFinder([](const QString &className) -> QObject * { return FindTopLevelByClassName(className); });
}
