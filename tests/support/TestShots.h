#pragma once
#include <QDir>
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
    return window->grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
}
