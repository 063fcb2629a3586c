#include "ui/Balloon.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QStyle>
#include <QTimer>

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

void TBalloon::ActivateHint(const QPoint &at, const QString &header, const QString &text, Icon icon, int timeoutMs)
{
    static const QStyle::StandardPixmap pictures[] = {QStyle::SP_CustomBase, QStyle::SP_MessageBoxInformation,
                                                      QStyle::SP_MessageBoxWarning, QStyle::SP_MessageBoxCritical};
    lblHeader->setText(header);
    lblText->setText(text);
    imgIcon->setVisible(icon != None);
    if (icon != None)
        imgIcon->setPixmap(style()->standardIcon(pictures[icon]).pixmap(32, 32));
    adjustSize();
    move(at);
    show();
    raise();
    if (timeoutMs > 0)
        timer_->start(timeoutMs);
    else
        timer_->stop();
}

void TBalloon::CancelHint()
{
    timer_->stop();
    hide();
}

void TBalloon::mousePressEvent(QMouseEvent *)
{
    CancelHint();
    emit clicked();
}

TBalloon &DMBalloon()
{
    static QPointer<TBalloon> balloon;
    if (!balloon)
        balloon = new TBalloon();
    return *balloon;
}
