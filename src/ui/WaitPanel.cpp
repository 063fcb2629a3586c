/*
 * Runs the single busy panel from creation to deletion. WaitPanelON creates the form and sets its
 * vertical place, then WaitON measures the caption, sizes and centres the panel, shows it and sets
 * the wait cursor. PrintLblFooter adds a progress line in between, and WaitPanelOFF undoes the
 * cursor and deletes the form. The free functions share one guarded pointer, so the footer and off
 * calls do nothing while no panel exists.
 */
#include "ui/WaitPanel.h"

#include "foundation/diagnostics/BusyPanel.h"
#include "foundation/diagnostics/InputBlockingWait.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTimer>

namespace {

constexpr int kIndicatorFrameMs = 100;
constexpr int kIndicatorSize = 32;
constexpr int kIndicatorSteps = 12;
constexpr int kIndicatorLeft = 14;
constexpr int kPanelHeight = 60;
constexpr int kCaptionLeft = 20;
constexpr int kCaptionTop = 18;
constexpr int kCaptionTopWithFooter = 8;
constexpr int kCaptionRightRoom = 40;      // the form is the caption's width + this
constexpr int kIndicatorExtraRoom = 30;    // with the indicator: its width + this more
constexpr int kCaptionBesideIndicator = 20;
constexpr int kFooterGap = 4;
const QColor kFooterColor(0x00, 0x00, 0x80);  // navy

// A panel placed inside a window is deleted with that window. QPointer then turns null by itself,
// so later calls see no panel instead of a dangling pointer.
QPointer<TWaitPanelForm> &waitPanelInstance()
{
    static QPointer<TWaitPanelForm> form;
    return form;
}

} // namespace

TWaitIndicator::TWaitIndicator(QWidget *parent) : QWidget(parent), timer_(new QTimer(this))
{
    setFixedSize(kIndicatorSize, kIndicatorSize);
    timer_->setInterval(kIndicatorFrameMs);
    // Steps run from 0 to 11 and wrap. Ticks and the repaints asked for by update() arrive only
    // while events are processed, so the sector stands still during work that does not process
    // them.
    connect(timer_, &QTimer::timeout, this, [this] {
        step_ = (step_ + 1) % kIndicatorSteps;
        update();
    });
}

void TWaitIndicator::Start() { timer_->start(); }
// The step is kept, so a later Start goes on from the position where the sector stopped.
void TWaitIndicator::Stop() { timer_->stop(); }
bool TWaitIndicator::IsRunning() const { return timer_->isActive(); }

void TWaitIndicator::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The inset keeps the smoothed edge of the circle inside the widget.
    const QRectF r = QRectF(rect()).adjusted(2, 2, -2, -2);
    p.setPen(Qt::NoPen);
    p.setBrush(palette().color(QPalette::Mid));
    p.drawEllipse(r);
    p.setBrush(palette().color(QPalette::Highlight));
    // Angles in sixteenths of a degree, counter-clockwise; the sector turns clockwise.
    const int span = 360 / kIndicatorSteps * 3;
    // The sector is three steps wide, 90 degrees, and step 0 starts at 12 o'clock. Step 1 starts
    // at (90 - 30) * 16 = 960, which is 1 o'clock, and the negative span of 1440 carries it
    // clockwise to 4 o'clock.
    p.drawPie(r, (90 - step_ * 360 / kIndicatorSteps) * 16, -span * 16);
}

// With a parent the panel is an ordinary child widget; without one it is a frameless window that
// stays on top. The panel member must stay declared before the labels and the indicator, since
// they take it as their parent.
TWaitPanelForm::TWaitPanelForm(QWidget *parent)
    : QWidget(parent, parent ? Qt::Widget : Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      panel(new QFrame(this)), lblCaption(new QLabel(panel)), lblFooter(new QLabel(panel)),
      indicator(new TWaitIndicator(panel))
{
    setObjectName(QStringLiteral("TWaitPanelForm"));
    panel->setObjectName(QStringLiteral("Panel1"));
    lblCaption->setObjectName(QStringLiteral("lblCaption"));
    lblFooter->setObjectName(QStringLiteral("lblFooter"));
    indicator->setObjectName(QStringLiteral("Indicator"));
    setCursor(Qt::WaitCursor);
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setLineWidth(2);
    panel->setAutoFillBackground(true);
    lblCaption->setText(QString::fromLatin1(kWaitPanelDefaultCaption));
    QFont bold = lblCaption->font();
    bold.setBold(true);
    lblCaption->setFont(bold);
    QPalette navy = lblFooter->palette();
    navy.setColor(QPalette::WindowText, kFooterColor);
    lblFooter->setPalette(navy);
    // An explicit hide keeps a child hidden when its parent is shown, and PrintLblFooter tests
    // this state to recognise its first text.
    lblFooter->hide();
    indicator->hide();
    resize(kCaptionLeft + kCaptionRightRoom, kPanelHeight);
}

// Override cursors form a stack, so a panel destroyed without WaitOFF, for example together with
// its parent, must still take its own entry off.
TWaitPanelForm::~TWaitPanelForm()
{
    if (cursorSet_)
        QGuiApplication::restoreOverrideCursor();
}

void TWaitPanelForm::WaitON(bool withAnimation, const QString &caption)
{
    indicator->setVisible(withAnimation);
    if (withAnimation)
        indicator->Start();
    ProcessEventsBlockingInput();

    // The caption must be set before the measuring, as all widths follow from it. A caption 100
    // wide gives a panel of 140 with the text at 20. With the indicator the panel is 140 + 32 + 30
    // = 202 wide, the indicator sits at 14 and the text starts at 14 + 32 + 20 = 66.
    lblCaption->setText(caption);
    const int captionWidth = lblCaption->sizeHint().width();
    int width = captionWidth + kCaptionRightRoom;
    int captionLeft = kCaptionLeft;
    if (withAnimation) {
        width += indicator->width() + kIndicatorExtraRoom;
        indicator->move(kIndicatorLeft, (kPanelHeight - indicator->height()) / 2);
        captionLeft = indicator->x() + indicator->width() + kCaptionBesideIndicator;
    }
    resize(width, kPanelHeight);
    panel->setGeometry(rect());
    // The labels keep their present y here; it depends on whether a footer is shown and is set
    // where the footer appears or goes.
    lblCaption->setGeometry(captionLeft, lblCaption->y(), captionWidth, lblCaption->sizeHint().height());
    lblFooter->setGeometry(captionLeft, lblFooter->y(), width - captionLeft - kCaptionLeft,
                           lblFooter->sizeHint().height());

    // Centred horizontally on the screen, or in the parent it sits in.
    const QRect area = parentWidget() ? parentWidget()->rect()
                                      : (screen() ? screen()->availableGeometry() : QRect(0, 0, width, kPanelHeight));
    // Only x is computed; y stays as WaitPanelON or an earlier move left it.
    move(area.x() + (area.width() - width) / 2, y());
    // The flag keeps a repeated WaitON from pushing a second cursor that a single WaitOFF would
    // not remove.
    if (!cursorSet_) {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        cursorSet_ = true;
    }
    // A panel that is already visible keeps its footer and caption position.
    if (!isVisible()) {
        lblFooter->hide();
        lblCaption->move(lblCaption->x(), kCaptionTop);
        show();
        raise();
    }
    // The caption is painted at once, because the caller may block the event loop right after this
    // call.
    lblCaption->repaint();
    ProcessEventsBlockingInput();
}

void TWaitPanelForm::WaitOFF()
{
    indicator->Stop();
    if (isVisible()) {
        lblFooter->hide();
        lblCaption->move(lblCaption->x(), kCaptionTop);
        hide();
    }
    if (cursorSet_) {
        QGuiApplication::restoreOverrideCursor();
        cursorSet_ = false;
    }
    ProcessEventsBlockingInput();
}

// The first text moves the caption up to 8 and puts the footer below it: a caption 16 high gives 8
// + 16 + 4 = 28. Later texts only replace the line.
void TWaitPanelForm::PrintLblFooter(const QString &text)
{
    lblFooter->setText(text);
    if (lblFooter->isHidden()) {
        lblCaption->move(lblCaption->x(), kCaptionTopWithFooter);
        lblFooter->move(lblFooter->x(), kCaptionTopWithFooter + lblCaption->height() + kFooterGap);
        lblFooter->show();
    }
    lblFooter->repaint();
}

void WaitPanelON(bool withAnimation, QWidget *parent, TWaitPanelPosition position, const QString &caption)
{
    QPointer<TWaitPanelForm> &form = waitPanelInstance();
    // Position, parent and caption of a nested call are ignored.
    if (form && form->isVisible())
        return;
    if (!form)
        form = new TWaitPanelForm(parent);
    if (position != TWaitPanelPosition::Designed) {
        const QRect screenArea = form->screen() ? form->screen()->availableGeometry() : QRect();
        // The middle is in screen coordinates for a window but in the parent's coordinates for a
        // child panel, hence the mapping. ParentCenter has effect only on a child panel; a panel
        // that is a window uses the screen. A middle of 540 gives a top of 510.
        int middle = screenArea.center().y();
        if (!form->isWindow())
            middle = position == TWaitPanelPosition::ParentCenter
                         ? parent->rect().center().y()
                         : parent->mapFromGlobal(screenArea.center()).y();
        form->move(form->x(), middle - kPanelHeight / 2);
    }
    form->WaitON(withAnimation, caption);
}

void WaitPanelOFF()
{
    QPointer<TWaitPanelForm> &form = waitPanelInstance();
    if (!form)
        return;
    try {
        form->WaitOFF();
    } catch (...) {
        // Hiding is best effort; the panel is freed anyway.
    }
    // The pointer is read anew after WaitOFF has processed events; if it has become null
    // meanwhile, the delete does nothing.
    delete form.data();
    form = nullptr;
}

void PrintLblFooter(const QString &text)
{
    if (TWaitPanelForm *form = waitPanelInstance())
        form->PrintLblFooter(text);
}

TWaitPanelForm *WaitPanelForm() { return waitPanelInstance(); }

// The handlers are given in the order show, footer, hide. The null parent makes the panel a window
// of its own.
void InstallBusyPanelUi()
{
    SetBusyPanelHandler({[](bool animate, const QString &caption) {
                             WaitPanelON(animate, nullptr, TWaitPanelPosition::ScreenCenter, caption);
                         },
                         [](const QString &text) { PrintLblFooter(text); },
                         [] { WaitPanelOFF(); }});
}
