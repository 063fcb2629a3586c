/*
 * Builds and runs a frameless window that reports progress in the corner of the primary screen.
 * The constructor creates the labels, gauge and action list and places them once; after that
 * ApplyAlertTexts and ShowActionAfterAllTasks only change contents and visibility. ShowFor and
 * CloseAlert share the limit timer and the opacity animation: the timer's end starts a fade, and
 * the end of the fade hides the window. User actions leave the class as the signals closedByUser
 * and actionChosen.
 */
#include "ui/ProgressAlert.h"

#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/display/Scaling.h"
#include "foundation/system/PowerActions.h"
#include "foundation/text/Translate.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QScreen>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>

namespace {

constexpr int kHeaderHeight96 = 28;
constexpr int kFadeMs = 400;

QLabel *alertLabel(QWidget *parent, const QString &text = QString())
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// Leaves a label alone when its text is already right, so that repeated updates with the same data
// cause no needless work.
void setTextIfChanged(QLabel *label, const QString &text)
{
    if (label->text() != text)
        label->setText(text);
}

// The service marks the task's name in the run caption with <b> and </b>:
// those become bold, everything else shows as the plain text it is.
QString boldMarksOnly(const QString &text)
{
    // Escaping has to come first: it turns all markup in the text into visible characters, and
    // then just the two bold marks, in either letter case, are turned back. An italic mark
    // therefore shows as typed.
    return text.toHtmlEscaped()
        .replace(QLatin1String("&lt;b&gt;"), QLatin1String("<b>"), Qt::CaseInsensitive)
        .replace(QLatin1String("&lt;/b&gt;"), QLatin1String("</b>"), Qt::CaseInsensitive);
}

} // namespace

void FillCobmobox_ActionAfterTask(QComboBox *list)
{
    if (ActionsPC_mass.isEmpty())
        SetActionsPC_mass();
    list->clear();
    // The empty value stands for no action. Each value is kept as item data, and the rest of the
    // class works with that data, so the translated titles can change freely.
    for (const QString &value : {QString(), QStringLiteral("reboot"), QStringLiteral("shutdown"), QStringLiteral("sleep")})
        list->addItem(GetActionTitle(value), value);
}

TProgressAlert::TProgressAlert(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus),
      lblHeader(alertLabel(this, GV.AppNameVer + QLatin1Char(' '))),
      btnClose(new QToolButton(this)),
      lblRunCaption(alertLabel(this)),
      lblProgressCaption(alertLabel(this)),
      lblProgressText(alertLabel(this)),
      Gauge(new QProgressBar(this)),
      lblTimeLeft(alertLabel(this, Tr(QStringLiteral("[311]Осталось:")))),
      lblTimeLeftValue(alertLabel(this)),
      lblSpeed(alertLabel(this, Tr(QStringLiteral("[1223]Скорость:")))),
      lblSpeedValue(alertLabel(this)),
      lblAfterAll(alertLabel(this, Tr(QStringLiteral("[133]После выполнения заданий")) + QLatin1Char(':'))),
      lblActionMark(alertLabel(this, QStringLiteral("!"))),
      cbActionAfterAll(new QComboBox(this)),
      limitTimer_(new QTimer(this)),
      fade_(new QPropertyAnimation(this, "windowOpacity", this))
{
    // Replaces the plain format set by alertLabel, because this caption carries bold marks. Text
    // for this label must therefore pass through boldMarksOnly first.
    lblRunCaption->setTextFormat(Qt::RichText);
    setObjectName(QStringLiteral("JvDesktopAlert"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    // The two caption labels get fonts of their own, so that changing one
    // never changes the alert's other texts.
    const auto ownFont = [this](bool bold) {
        QFont f = font();
        // Setting the family and size to their present values is not idle: it marks them as
        // explicitly set in the QFont, so the label no longer inherits them from the alert.
        f.setFamily(f.family());
        f.setPointSizeF(f.pointSizeF());
        f.setBold(bold);
        return f;
    };
    lblRunCaption->setFont(ownFont(true));
    lblProgressCaption->setFont(ownFont(false));
    QFont headerFont = font();
    headerFont.setBold(true);
    lblHeader->setFont(headerFont);

    btnClose->setText(QStringLiteral("×"));
    btnClose->setAutoRaise(true);
    btnClose->setFocusPolicy(Qt::NoFocus);
    connect(btnClose, &QToolButton::clicked, this, [this] {
        // The alert is closed before the signal goes out, so receivers already find it hidden.
        CloseAlert(false);
        emit closedByUser();
    });
    Gauge->setRange(0, 100);
    Gauge->setTextVisible(false);
    Gauge->hide();
    for (QLabel *l : {lblTimeLeft, lblTimeLeftValue, lblSpeed, lblSpeedValue, lblActionMark})
        l->hide();
    QPalette mark = lblActionMark->palette();
    mark.setColor(QPalette::WindowText, Qt::red);
    lblActionMark->setPalette(mark);
    FillCobmobox_ActionAfterTask(cbActionAfterAll);
    // QComboBox emits activated for a choice by the user, not for a change of index made in code.
    connect(cbActionAfterAll, &QComboBox::activated, this,
            [this](int i) { emit actionChosen(cbActionAfterAll->itemData(i).toString()); });

    limitTimer_->setSingleShot(true);
    connect(limitTimer_, &QTimer::timeout, this, [this] { CloseAlert(true); });
    fade_->setDuration(kFadeMs);
    connect(fade_, &QPropertyAnimation::finished, this, [this] {
        // Picks out the end of a fade-out. The window is hidden before it becomes opaque again;
        // the other way round it would flash up at full strength.
        if (windowOpacity() < 0.01) {
            hide();
            setWindowOpacity(1.0);
        }
    });
    layOut();
}

int TProgressAlert::scaled(int value) const
{
    const QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen();
    return MyScale(value, s ? int(s->logicalDotsPerInch()) : kBaseDpi);
}

// Meant to run once, from the constructor, since each call creates another separator line.
// Positions run from top to bottom, each row starting from the bottom of the one above.
void TProgressAlert::layOut()
{
    const int w = scaled(kWidth96), h = scaled(kHeight96);
    setFixedSize(w, h);
    const int line = fontMetrics().height();
    lblHeader->setGeometry(scaled(10), scaled(12), w - scaled(40), line);
    btnClose->setGeometry(w - scaled(26), scaled(6), scaled(20), scaled(20));
    int y = lblHeader->y() + scaled(20);
    lblRunCaption->setGeometry(scaled(10), y, w - scaled(20), line);
    // QRect::bottom() is the last row inside the rectangle, so 1 is added to reach the first free
    // one: a label at 10 with height 20 has bottom 29, and the next free row is 30.
    y = lblRunCaption->geometry().bottom() + 1 + scaled(10);
    lblProgressCaption->setGeometry(scaled(10), y, w - scaled(20), line);
    y = lblProgressCaption->geometry().bottom() + 1 + scaled(4);
    lblProgressText->setGeometry(scaled(10), y, w - scaled(20), line);
    Gauge->setGeometry(scaled(10), lblProgressText->geometry().bottom() + 1, w - scaled(20), scaled(14));
    y = Gauge->geometry().bottom() + 1 + scaled(4);
    // Puts a value right after its label and ends it short of the next column. At 96 DPI, w is
    // 460: the first pair starts at 10 and its value ends at 225, before the second pair at 230,
    // whose value ends at 445.
    const auto pair = [&](QLabel *label, QLabel *value, int left) {
        label->adjustSize();
        label->move(left, y);
        value->setGeometry(left + label->width() + scaled(5), y, w / 2 - label->width() - scaled(20), line);
    };
    pair(lblTimeLeft, lblTimeLeftValue, scaled(10));
    pair(lblSpeed, lblSpeedValue, w / 2);
    auto *separator = new QFrame(this);
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);
    separator->setGeometry(scaled(10), h - scaled(37), w - scaled(20), 2);
    const int bottomRow = h - scaled(37) + scaled(8);
    lblAfterAll->setGeometry(scaled(10), bottomRow + scaled(3), scaled(200), line);
    cbActionAfterAll->setGeometry(scaled(230), bottomRow, w - scaled(240), cbActionAfterAll->sizeHint().height());
    lblActionMark->adjustSize();
    lblActionMark->move(scaled(230) - scaled(13), bottomRow + scaled(3));
}

void TProgressAlert::ApplyAlertTexts(const TAlertTexts &t)
{
    setTextIfChanged(lblRunCaption, boldMarksOnly(t.runCaption));
    setTextIfChanged(lblProgressCaption, t.progressCaption);
    // The gauge and the progress text exclude each other: showing the gauge empties the text, and
    // without it the text is used.
    Gauge->setVisible(t.gaugeVisible);
    if (t.gaugeVisible) {
        setTextIfChanged(lblProgressText, QString());
        // A negative position leaves the bar where it was. Larger ones are capped, as QProgressBar
        // ignores values outside its range: 150 is shown as 100.
        if (t.gaugePosition >= 0 && Gauge->value() != t.gaugePosition)
            Gauge->setValue(qMin(t.gaugePosition, Gauge->maximum()));
    } else {
        setTextIfChanged(lblProgressText, t.progressText);
    }
    lblTimeLeft->setVisible(t.gaugeVisible && t.timeLeftVisible);
    lblTimeLeftValue->setVisible(t.gaugeVisible && t.timeLeftVisible);
    if (t.timeLeftVisible)
        setTextIfChanged(lblTimeLeftValue, t.timeLeft);
    lblSpeed->setVisible(t.gaugeVisible && t.speedVisible);
    lblSpeedValue->setVisible(t.gaugeVisible && t.speedVisible);
    if (t.speedVisible)
        setTextIfChanged(lblSpeedValue, t.speed);
}

void TProgressAlert::ShowActionAfterAllTasks(const QString &value)
{
    // An open list is left alone so that the entry does not move while the user is choosing; the
    // mark below is updated regardless.
    if (!cbActionAfterAll->view()->isVisible()) {
        const int i = cbActionAfterAll->findData(value);
        // A value that is not in the list gives -1 and keeps the present selection.
        if (i >= 0 && i != cbActionAfterAll->currentIndex()) {
            const QSignalBlocker quiet(cbActionAfterAll);
            cbActionAfterAll->setCurrentIndex(i);
        }
    }
    lblActionMark->setVisible(!value.isEmpty());
}

void TProgressAlert::ShowFor(int seconds)
{
    displayLimit_ = qMax(seconds, 0);
    // A fade still running from an earlier close would go on to hide the newly shown alert, so it
    // is stopped and the opacity restored first.
    fade_->stop();
    setWindowOpacity(1.0);
    if (const QScreen *s = QGuiApplication::primaryScreen()) {
        const QRect area = s->availableGeometry();
        // With an available area of 1920 by 1040 at the origin and 96 DPI, right() is 1919 and
        // bottom() is 1039, which puts the alert at 1451, 857.
        move(area.right() - width() - scaled(8), area.bottom() - height() - scaled(8));
    }
    show();
    if (displayLimit_ > 0)
        limitTimer_->start(displayLimit_ * 1000);
    else
        limitTimer_->stop();
}

// Stops the timer in either case, so that an old limit cannot close a later showing. A fading
// close returns at once, and the window stays visible until the animation's finished handler hides
// it. displayLimit_ is not touched.
void TProgressAlert::CloseAlert(bool animated)
{
    limitTimer_->stop();
    if (!animated || !isVisible()) {
        fade_->stop();
        hide();
        setWindowOpacity(1.0);
        return;
    }
    fade_->setStartValue(windowOpacity());
    fade_->setEndValue(0.0);
    fade_->start();
}

void TProgressAlert::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QPalette &pal = palette();
    const int header = scaled(kHeaderHeight96);
    // The header runs from Highlight to Button and the body from Button to Window, so the two meet
    // in the same colour.
    QLinearGradient caption(0, 0, 0, header);
    caption.setColorAt(0, pal.color(QPalette::Highlight));
    caption.setColorAt(1, pal.color(QPalette::Button));
    p.fillRect(QRect(0, 0, width(), header), caption);
    QLinearGradient body(0, header, 0, height());
    body.setColorAt(0, pal.color(QPalette::Button));
    body.setColorAt(1, pal.color(QPalette::Window));
    p.fillRect(QRect(0, header, width(), height() - header), body);
    p.setPen(pal.color(QPalette::Mid));
    // The rectangle is made one pixel smaller because drawRect draws its right and bottom lines
    // one pixel beyond the given size, which would fall outside the widget.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

// Clicks and drags on the alert itself do nothing.
void TProgressAlert::mousePressEvent(QMouseEvent *event) { event->accept(); }
void TProgressAlert::mouseMoveEvent(QMouseEvent *event) { event->accept(); }
void TProgressAlert::mouseDoubleClickEvent(QMouseEvent *event) { event->accept(); }
