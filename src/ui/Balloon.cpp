/*
 * Shows a hint balloon next to a control and keeps it there while the control's window moves or
 * changes size. ActivateHint fills in the texts, watches the window through an event filter and
 * calls place, which measures the balloon and passes the geometry to PlaceBalloon. That function
 * works on rectangles alone and tries places below and then above the control, moving clear of the
 * given widgets. The hint ends on a click, on its timeout, or when the window is hidden, closed or
 * minimised.
 */
#include "ui/Balloon.h"

#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QTreeView>
#include <QWindowStateChangeEvent>
#include <algorithm>

namespace {

// The gap between the control and the balloon.
constexpr int kBalloonGap = 2;

QRect globalRect(const QWidget *w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); }

// What a widget shows to be read: a list's header and filled rows, any other widget whole.
QRect readArea(const QWidget *w)
{
    const auto *tree = qobject_cast<const QTreeView *>(w);
    if (!tree)
        return globalRect(w);
    QRect area = tree->header()->isVisible() ? globalRect(tree->header()) : QRect();
    const QWidget *rows = tree->viewport();
    // Starts at the first row in view and walks down, stopping past the lower edge of the
    // viewport. The empty space below the last row isn't counted, so a balloon may cover it.
    for (QModelIndex i = tree->indexAt(QPoint(1, 1)); i.isValid(); i = tree->indexBelow(i)) {
        const QRect row = tree->visualRect(i);
        if (row.top() >= rows->height())
            break;
        area |= QRect(rows->mapToGlobal(QPoint(0, row.top())), QSize(rows->width(), row.height()));
    }
    return area;
}

// The rectangle moved inside the bounds; a larger one keeps its top left corner there.
QRect keptInside(QRect r, const QRect &bounds)
{
    // QRect's right edge is left + width - 1, hence the + 1: with bounds from 0 to 99 and a width
    // of 30 the largest left is 70. The outer max wins when the rectangle is too large, which
    // keeps its left edge in view.
    r.moveLeft(std::max(bounds.left(), std::min(r.left(), bounds.right() - r.width() + 1)));
    r.moveTop(std::max(bounds.top(), std::min(r.top(), bounds.bottom() - r.height() + 1)));
    return r;
}

// Moved down (below) or up (above) past every rectangle it meets.
QRect pastKeepClear(QRect r, bool below, const QList<QRect> &keepClear)
{
    // Repeats until a whole pass moves nothing, since getting past one rectangle can lead into
    // another. The direction never changes and each step leads past the rectangle met, so the loop
    // ends.
    for (bool moved = true; moved;) {
        moved = false;
        for (const QRect &k : keepClear)
            if (r.intersects(k)) {
                // A rectangle whose bottom is 50 puts the top at 53, leaving rows 51 and 52 free.
                if (below)
                    r.moveTop(k.bottom() + 1 + kBalloonGap);
                else
                    r.moveBottom(k.top() - 1 - kBalloonGap);
                moved = true;
            }
    }
    return r;
}

} // namespace

QRect PlaceBalloon(const QSize &size, const QRect &target, const QRect &bounds, const QList<QRect> &keepClear)
{
    QList<QRect> tries;
    for (bool below : {true, false}) {
        // For a target with rows 100 to 119 and a balloon 40 high, the top is 122 below it or 58
        // above it; either way two rows stay free.
        const int top = below ? target.bottom() + 1 + kBalloonGap : target.top() - kBalloonGap - size.height();
        // Starting at the target's left edge, ending at its right one, or
        // shifted sideways into the bounds.
        const int shifted = std::max(bounds.left(), std::min(target.left(), bounds.right() + 1 - size.width()));
        for (int left : {target.left(), target.right() + 1 - size.width(), shifted}) {
            const QRect r = pastKeepClear(QRect(QPoint(left, top), size), below, keepClear);
            // Checked after the move past the widgets, which may have pushed the balloon out of
            // the bounds.
            if (bounds.contains(r))
                return r;
            tries << r;
        }
    }
    // No place fits whole: below the control as far as the bounds let it be.
    return keptInside(tries.first(), bounds);
}

// Qt::ToolTip makes this a window of its own even with a parent, so it can reach beyond the
// parent's area.
TBalloon::TBalloon(QWidget *parent) : QFrame(parent, Qt::ToolTip | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("Balloon"));
    setFrameShape(QFrame::Box);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::ToolTipBase);
    lblHeader = new QLabel(this);
    QFont bold = lblHeader->font();
    bold.setBold(true);
    lblHeader->setFont(bold);
    lblText = new QLabel(this);
    lblText->setWordWrap(true);
    imgIcon = new QLabel(this);
    auto *grid = new QGridLayout(this);
    grid->addWidget(imgIcon, 0, 0, 2, 1, Qt::AlignTop);
    grid->addWidget(lblHeader, 0, 1);
    grid->addWidget(lblText, 1, 1);
    timer_ = new QTimer(this);
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, &TBalloon::CancelHint);
}

void TBalloon::ActivateHint(QWidget *control, const QString &header, const QString &text, Icon icon, int timeoutMs,
                            const QList<QWidget *> &keepClear)
{
    // Indexed by the Icon value, so the order must follow that enum. The first entry stands for
    // None, which is never looked up.
    static const QStyle::StandardPixmap pictures[] = {QStyle::SP_CustomBase, QStyle::SP_MessageBoxInformation,
                                                      QStyle::SP_MessageBoxWarning, QStyle::SP_MessageBoxCritical};
    lblHeader->setText(header);
    lblText->setText(text);
    imgIcon->setVisible(icon != None);
    if (icon != None)
        imgIcon->setPixmap(style()->standardIcon(pictures[icon]).pixmap(32, 32));
    control_ = control;
    keepClear_.clear();
    for (QWidget *w : keepClear)
        keepClear_ << w;
    // Without a control there is no window to watch, and place returns without moving the balloon.
    watchWindow(control ? control->window() : nullptr);
    place();
    show();
    raise();
    // A time of zero or less leaves the hint up until something else ends it; stop also clears a
    // timer still running from the previous hint.
    if (timeoutMs > 0)
        timer_->start(timeoutMs);
    else
        timer_->stop();
}

void TBalloon::place()
{
    if (!control_ || !window_)
        return;
    QRect bounds = globalRect(window_);
    // Cuts the window's area down to the usable part of its screen, so the balloon isn't placed on
    // a part that lies outside.
    if (const QScreen *screen = window_->screen())
        bounds &= screen->availableGeometry();
    // Never wider than the room it has: a long text wraps instead.
    setMaximumWidth(std::max(bounds.width(), 1));
    // Has to come after the new maximum width and before size() is read below, because wrapping
    // the text changes the height.
    adjustSize();
    QList<QRect> keepClear;
    for (const QPointer<QWidget> &w : keepClear_)
        if (w && w->isVisible())
            keepClear << readArea(w);
    setGeometry(PlaceBalloon(size(), globalRect(control_), bounds, keepClear));
}

// Keeps the filter on one window at a time; null just removes it from the old one.
void TBalloon::watchWindow(QWidget *window)
{
    if (window_ == window)
        return;
    if (window_)
        window_->removeEventFilter(this);
    window_ = window;
    if (window_)
        window_->installEventFilter(this);
}

bool TBalloon::eventFilter(QObject *watched, QEvent *event)
{
    // The filter stays installed after the hint is hidden, so events are ignored while the balloon
    // isn't visible.
    if (watched == window_ && isVisible()) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
            place();
            break;
        case QEvent::Hide:
        case QEvent::Close:
            CancelHint();
            break;
        case QEvent::WindowStateChange:
            if (window_->isMinimized())
                CancelHint();
            else
                place();
            break;
        default:
            break;
        }
    }
    // The event is only observed here; the window still receives it.
    return QFrame::eventFilter(watched, event);
}

void TBalloon::CancelHint()
{
    timer_->stop();
    hide();
}

void TBalloon::mousePressEvent(QMouseEvent *)
{
    // Hides before sending the signal, so that a slot may show a new hint without it being hidden
    // again.
    CancelHint();
    emit clicked();
}

TBalloon &DMBalloon()
{
    // One balloon shared by all callers, so a new hint replaces the one on show. The QPointer
    // turns null if the balloon is deleted, and the next call makes another.
    static QPointer<TBalloon> balloon;
    if (!balloon)
        balloon = new TBalloon();
    return *balloon;
}
