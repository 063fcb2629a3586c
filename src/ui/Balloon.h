#pragma once
// The data module's balloon hint: a small popup with a header, a text and
// an icon, shown beside the control it is about and hidden after a time or
// when cancelled. A click on it reports `clicked` and closes it.
#include <QFrame>
#include <QList>
#include <QPointer>
#include <QRect>

class QLabel;
class QTimer;

// Where a balloon of the given size goes for a control at `target`: just
// below it, or just above it when there is no room below, starting at its
// left edge or, where that does not fit, ending at its right one; moved
// further down (or up) past the rectangles it must keep clear, and inside
// `bounds`. All rectangles in one coordinate space.
QRect PlaceBalloon(const QSize &size, const QRect &target, const QRect &bounds, const QList<QRect> &keepClear);

class TBalloon : public QFrame {
    Q_OBJECT
public:
    enum Icon { None, Info, Warning, Error };
    explicit TBalloon(QWidget *parent = nullptr);

    // Shows the balloon beside the control, inside its window and the
    // screen, clear of the given widgets (of a list: its header and filled
    // rows), for timeoutMs (0: until
    // cancelled). It follows the window when it moves or changes its size
    // and closes when the window is hidden or minimised.
    void ActivateHint(QWidget *control, const QString &header, const QString &text, Icon icon, int timeoutMs,
                      const QList<QWidget *> &keepClear = {});
    void CancelHint();

    QLabel *lblHeader;
    QLabel *lblText;
    QLabel *imgIcon;

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();
    void watchWindow(QWidget *window);

    QTimer *timer_;
    QPointer<QWidget> control_;
    QPointer<QWidget> window_;
    QList<QPointer<QWidget>> keepClear_;
};

// The one balloon of the data module (created on first use).
TBalloon &DMBalloon();
