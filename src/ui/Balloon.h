#pragma once
// The data module's balloon hint: a small popup with a header, a text and
// an icon, shown with its tip at a point and hidden after a time or when
// cancelled. A click on it reports `clicked` and closes it.
#include <QFrame>
#include <QPointer>

class QLabel;
class QTimer;

class TBalloon : public QFrame {
    Q_OBJECT
public:
    enum Icon { None, Info, Warning, Error };
    explicit TBalloon(QWidget *parent = nullptr);

    // Shows the balloon with its tip at the global point, extending to the
    // lower right, for timeoutMs (0: until cancelled).
    void ActivateHint(const QPoint &at, const QString &header, const QString &text, Icon icon, int timeoutMs);
    void CancelHint();

    QLabel *lblHeader;
    QLabel *lblText;
    QLabel *imgIcon;

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    QTimer *timer_;
};

// The one balloon of the data module (created on first use).
TBalloon &DMBalloon();
