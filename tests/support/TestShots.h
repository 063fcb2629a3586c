#pragma once
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QPainter>
#include <QPixmap>
#include <QString>
#include <QWidget>

// Saves a picture of a window checked by a widget test as
// build/test-shots/<name>.png and returns whether it was written.
inline QString TestShotFile(const QString &name)
{
    const QString bin = qEnvironmentVariable("VARNOK_TEST_BIN");
    const QString dir = (bin.isEmpty() ? QDir::currentPath() : bin) + QStringLiteral("/../test-shots");
    if (!QDir().mkpath(dir))
        return {};
    // Layouts asked for by the latest changes are applied first, as the event loop would before painting.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    return QDir(dir).filePath(name + QStringLiteral(".png"));
}

inline bool SaveTestShot(QWidget *window, const QString &name)
{
    const QString file = TestShotFile(name);
    return !file.isEmpty() && window->grab().save(file);
}

// The window with an open popup menu (a window of its own) drawn over it
// where it shows.
inline bool SaveTestShotWithPopup(QWidget *window, QWidget *popup, const QString &name)
{
    const QString file = TestShotFile(name);
    if (file.isEmpty())
        return false;
    QPixmap shot = window->grab();
    QPainter painter(&shot);
    painter.drawPixmap(window->mapFromGlobal(popup->mapToGlobal(QPoint(0, 0))), popup->grab());
    painter.end();
    return shot.save(file);
}
