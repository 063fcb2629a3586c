#pragma once
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QString>
#include <QWidget>

// Saves a picture of a window checked by a widget test as
// build/test-shots/<name>.png and returns whether it was written.
inline bool SaveTestShot(QWidget *window, const QString &name)
{
    const QString bin = qEnvironmentVariable("VARNOK_TEST_BIN");
    const QString dir = (bin.isEmpty() ? QDir::currentPath() : bin) + QStringLiteral("/../test-shots");
    if (!QDir().mkpath(dir))
        return false;
    // Layouts asked for by the latest changes are applied first, as the event loop would before painting.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    return window->grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
}
