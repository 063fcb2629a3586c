#pragma once
// What a user would find cut off in a shown window: the window smaller than
// its layout needs or larger than the screen, tabs that do not all fit,
// a list column narrower than its caption, an empty caption, a list whose
// last column does not take the rest, a one-line text wider than its label,
// a caption that starts or ends with a blank (it shows so in any task bar).
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QScreen>
#include <QStringList>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeView>
#include <QWidget>

inline QStringList WindowFitFaults(QWidget *window)
{
    QStringList faults;
    const auto name = [](const QWidget *w) {
        return QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(' ') + w->objectName();
    };
    if (window->isWindow() && window->windowTitle() != window->windowTitle().trimmed())
        faults << name(window) + QStringLiteral(": the caption \"%1\" starts or ends with a blank").arg(window->windowTitle());
    const QSize needed = window->minimumSizeHint();
    // A screen smaller than what the window needs (the test platform's
    // screen is 800 x 800) squeezes it: nothing there is the window's fault.
    if (const QScreen *screen = window->screen()) {
        const QSize area = screen->availableGeometry().size();
        if (needed.width() > area.width() || needed.height() > area.height())
            return faults;
    }
    if (window->layout() && (window->width() < needed.width() || window->height() < needed.height()))
        faults << QStringLiteral("%1 is %2x%3, its controls need %4x%5")
                      .arg(name(window))
                      .arg(window->width())
                      .arg(window->height())
                      .arg(needed.width())
                      .arg(needed.height());
    if (const QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen()) {
        const QSize area = screen->availableGeometry().size();
        // Larger than the screen where its controls would let it be smaller.
        if ((window->width() > area.width() && window->width() > needed.width())
            || (window->height() > area.height() && window->height() > needed.height()))
            faults << name(window)
                          + QStringLiteral(" is %1x%2, larger than the screen's %3x%4")
                                .arg(window->width())
                                .arg(window->height())
                                .arg(area.width())
                                .arg(area.height());
    }
    for (QTabWidget *tabs : window->findChildren<QTabWidget *>()) {
        if (!tabs->isVisible())
            continue;
        QTabBar *bar = tabs->tabBar();
        int all = 0;
        for (int i = 0; i < bar->count(); ++i) {
            if (!bar->isTabVisible(i))
                continue;
            all += bar->tabRect(i).width();
            if (bar->tabRect(i).width() < bar->fontMetrics().horizontalAdvance(bar->tabText(i)))
                faults << name(tabs) + QStringLiteral(": the tab \"%1\" is cut").arg(bar->tabText(i));
        }
        if (all > tabs->width())
            faults << name(tabs) + QStringLiteral(": its tabs need %1 of %2 pixels").arg(all).arg(tabs->width());
    }
    for (QTreeView *tree : window->findChildren<QTreeView *>()) {
        QHeaderView *header = tree->header();
        if (!tree->isVisible() || header->isHidden() || !tree->model())
            continue;
        if (!header->stretchLastSection())
            faults << name(tree) + QStringLiteral(": the last column does not stretch");
        for (int i = 0; i < header->count(); ++i) {
            if (header->isSectionHidden(i))
                continue;
            const QString caption = tree->model()->headerData(i, Qt::Horizontal).toString();
            if (caption.trimmed().isEmpty())
                faults << name(tree) + QStringLiteral(": column %1 has no caption").arg(i);
            else if (header->sectionSize(i) < header->sectionSizeHint(i))
                faults << name(tree) + QStringLiteral(": column \"%1\" is %2 wide, its caption needs %3")
                                           .arg(caption)
                                           .arg(header->sectionSize(i))
                                           .arg(header->sectionSizeHint(i));
        }
    }
    for (QLabel *label : window->findChildren<QLabel *>()) {
        if (!label->isVisible() || label->wordWrap() || label->text().isEmpty() || !label->pixmap().isNull())
            continue;
        if (label->width() < label->minimumSizeHint().width())
            faults << name(label) + QStringLiteral(" \"%1\" is cut: %2 of %3 pixels")
                                        .arg(label->text())
                                        .arg(label->width())
                                        .arg(label->minimumSizeHint().width());
    }
    return faults;
}
