/*
 * Builds the updater's window in code, at fixed pixel positions, and turns each view call of the
 * session into changes on its widgets. Control runs both ways: paint, close and button events go
 * to the session through updGuarded, and the session answers through the IUpdaterView methods. The
 * constructor makes the widgets before the session, because FormCreate may already call back into
 * the view. Status text, gauge and change list share the area under the header band, so what shows
 * there depends on the order of the calls.
 */
#include "updater_ui/MainFormUpd.h"
#include "foundation/diagnostics/MessageBoxes.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/display/Scaling.h"
#include "foundation/text/Translate.h"
#include "ui/ResourceImages.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTextEdit>

namespace {

// Sizes fonts in pixels, not points, so that text keeps its proportion to the fixed pixel geometry
// of the widgets.
QFont updFont(const QString &family, int pixels)
{
    QFont f(family);
    f.setPixelSize(pixels);
    return f;
}

QColor updMemoColour(TMemoColour c, const QPalette &palette)
{
    switch (c) {
    case TMemoColour::Blue: return Qt::blue;
    case TMemoColour::Black: return Qt::black;
    case TMemoColour::Red: return Qt::red;
    case TMemoColour::WindowText: break;
    }
    // WindowText, like a value not listed above, follows the palette passed in instead of a fixed
    // colour.
    return palette.color(QPalette::WindowText);
}

// Runs a handler; an exception reaches the error box, as everywhere in the program.
template <typename F> void updGuarded(F &&f)
{
    // Only std::exception and its descendants stop here. The caller then carries on as after a
    // normal return: btnUpdateClick relies on this to reset clickRunning_, and closeEvent to
    // accept the event.
    try {
        f();
    } catch (const std::exception &e) {
        ErrorBox(QString::fromUtf8(e.what()));
    }
}

// Also serves as a marker: ShowStatus compares the heading with it to tell whether a program name
// has been set yet.
const QString kPleaseWait = QStringLiteral("Please wait ...");

// The program's logo; its edition's short tag where the program has no picture.
QLabel *updLogo(QWidget *parent, const QString &name, const QString &tag)
{
    // The tag is set first and setPixmap replaces it, so a null picture simply leaves the tag
    // standing. The three logos share one place and all start hidden; ShowLogo picks between them.
    auto *logo = new QLabel(tag, parent);
    if (const QPixmap picture = ResourcePng(QStringLiteral("Logo96")); !picture.isNull())
        logo->setPixmap(picture);
    logo->setObjectName(name);
    logo->setGeometry(26, 18, 96, 96);
    logo->setAlignment(Qt::AlignCenter);
    logo->setStyleSheet(QStringLiteral("color: rgb(60,90,150); font: bold 20px Tahoma;"));
    logo->hide();
    return logo;
}

} // namespace

TMainFormUpd::TMainFormUpd(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("MainFormUpd"));
    setWindowTitle(QStringLiteral("Updater"));
    setFixedSize(1008, 634);
    setFont(updFont(QStringLiteral("Tahoma"), 13));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    pnlUp = new QFrame(this);
    pnlUp->setObjectName(QStringLiteral("pnlUp"));
    pnlUp->setGeometry(0, 0, 1008, 133);
    // The selector names this one frame because QLabel is itself a QFrame: a plain QFrame rule
    // would colour the labels inside the band as well.
    pnlUp->setStyleSheet(QStringLiteral("QFrame#pnlUp { background: rgb(241,244,251); }"));
    ImgLogo96_Smt = updLogo(pnlUp, QStringLiteral("ImgLogo96_Smt"), QStringLiteral("Smt"));
    ImgLogo96_Mdw = updLogo(pnlUp, QStringLiteral("ImgLogo96_Mdw"), QStringLiteral("Mdw"));
    ImgLogo96_Free = updLogo(pnlUp, QStringLiteral("ImgLogo96_Free"), QStringLiteral("Free"));
    lblCurrentVersion = new QLabel(QStringLiteral("-- You are using"), pnlUp);
    lblCurrentVersion->setObjectName(QStringLiteral("lblCurrentVersion"));
    lblCurrentVersion->setFont(updFont(QStringLiteral("Tahoma"), 16));
    lblCurrentVersion->move(155, 18);
    lblCurrentVersion->hide();
    lblAppName = new QLabel(kPleaseWait, pnlUp);
    lblAppName->setObjectName(QStringLiteral("lblAppName"));
    lblAppName->setFont(updFont(QStringLiteral("Tahoma"), 37));
    lblAppName->setGeometry(153, 42, 840, 60);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(0, 133, 1008, 4);
    Panel1->setStyleSheet(QStringLiteral("background: rgb(160,160,160);"));

    lblText = new QLabel(this);
    lblText->setObjectName(QStringLiteral("lblText"));
    lblText->setFont(updFont(QStringLiteral("Tahoma"), 19));
    lblText->setWordWrap(true);
    lblText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Reaches down to y = 361, across the gauge (145 to 175) and the memo (from 184). Both are
    // created later and so lie above it; once the memo shows, only the top 35 pixels of this label
    // stay uncovered.
    lblText->setGeometry(12, 149, 983, 212);
    lblText->hide();

    Gauge = new QProgressBar(this);
    Gauge->setObjectName(QStringLiteral("Gauge"));
    Gauge->setFont(updFont(QStringLiteral("Tahoma"), 17));
    Gauge->setGeometry(11, 145, 984, 30);
    Gauge->setStyleSheet(QStringLiteral("QProgressBar::chunk { background: rgb(203,220,238); }"));
    Gauge->hide();

    memHistory = new QTextEdit(this);
    memHistory->setObjectName(QStringLiteral("memHistory"));
    memHistory->setReadOnly(true);
    memHistory->setFrameShape(QFrame::NoFrame);
    memHistory->setFocusPolicy(Qt::ClickFocus);
    memHistory->setGeometry(11, 184, 984, 329);
    memHistory->hide();

    btnUpdate = new QPushButton(QStringLiteral("--Update"), this);
    btnUpdate->setObjectName(QStringLiteral("btnUpdate"));
    btnUpdate->setFont(updFont(QStringLiteral("Verdana"), 21));
    btnUpdate->setGeometry(646, 575, 349, 49);
    btnUpdate->hide();
    connect(btnUpdate, &QPushButton::clicked, this, &TMainFormUpd::btnUpdateClick);

    btnClose = new QPushButton(QStringLiteral("Close"), this); // in the language of the file once it is read
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setFont(updFont(QStringLiteral("Verdana"), 17));
    btnClose->setGeometry(11, 580, 200, 40);
    connect(btnClose, &QPushButton::clicked, this, &QWidget::close);

    // The paint and close handlers use session_ without a null check, so it has to be set before
    // the window can receive events.
    session_ = std::make_unique<TUpdaterSession>(*this);
    session_->FormCreate();
}

// Members go before the base class, so the session is destroyed while the widgets it draws on
// still exist.
TMainFormUpd::~TMainFormUpd() = default;

void TMainFormUpd::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    // Queued, so the session's work starts after this paint event has returned and not inside it.
    // The flag belongs to the session; each paint that still finds it set queues one more call.
    if (session_->IsFirstPaint)
        QMetaObject::invokeMethod(this, [this] { updGuarded([this] { session_->FormPaint(); }); }, Qt::QueuedConnection);
}

void TMainFormUpd::closeEvent(QCloseEvent *event)
{
    updGuarded([this] { session_->FormClose(); });
    event->accept();
}

void TMainFormUpd::btnUpdateClick()
{
    // the button is detached while an installation runs: a second click does nothing
    if (clickRunning_)
        return;
    clickRunning_ = true;
    updGuarded([this] { session_->btnUpdateClick(); });
    clickRunning_ = false;
}

void TMainFormUpd::ShowStatus(const QString &text, bool error)
{
    lblText->setStyleSheet(error ? QStringLiteral("color: red;") : QString());
    lblText->setToolTip(error ? text : QString());
    lblText->setText(text);
    lblText->show();
    // A failure ends the wait: the heading names the program again.
    if (error && lblAppName->text() == kPleaseWait)
        lblAppName->setText(GV.AppNameVer.isEmpty() ? windowTitle() : GV.AppNameVer);
    // A result that still begins with the bracketed number counts as untranslated, and the button
    // keeps the caption it has.
    if (const QString close = Tr(QStringLiteral("[50]Закрыть")); !close.startsWith(QLatin1Char('[')))
        btnClose->setText(close);
}

void TMainFormUpd::SetCaption(const QString &caption) { setWindowTitle(caption); }

void TMainFormUpd::AppendMemo(const TMemoLine &line, bool scrollDown)
{
    QTextCharFormat format;
    format.setForeground(updMemoColour(line.Colour, palette()));
    format.setFontWeight(line.Bold ? QFont::Bold : QFont::Normal);
    QTextCursor cursor(memHistory->document());
    cursor.movePosition(QTextCursor::End);
    // A new document already has one block, so the first line goes into it without a blank line
    // above. An empty first line leaves the document empty, and the next line then takes its
    // place.
    if (!memHistory->document()->isEmpty())
        cursor.insertBlock();
    cursor.insertText(line.Text, format);
    if (scrollDown)
        memHistory->verticalScrollBar()->setValue(memHistory->verticalScrollBar()->maximum());
}

void TMainFormUpd::ClearMemo() { memHistory->clear(); }

void TMainFormUpd::ShowMemo()
{
    memHistory->show();
    memHistory->setFocus();
}

void TMainFormUpd::GrowMemo(int pixels) { memHistory->resize(memHistory->width(), memHistory->height() + pixels); }

void TMainFormUpd::SetAppNameText(const QString &text) { lblAppName->setText(text); }

void TMainFormUpd::ShowCurrentVersionLabel(const QString &text)
{
    lblCurrentVersion->setText(text);
    // No layout manages this label and it was only given a position, so it must be resized to fit
    // the new text.
    lblCurrentVersion->adjustSize();
    lblCurrentVersion->show();
}

void TMainFormUpd::ShowLogo(const QString &shortAbbr)
{
    ImgLogo96_Smt->setVisible(shortAbbr == QLatin1String("QKSmt"));
    ImgLogo96_Mdw->setVisible(shortAbbr == QLatin1String("QKMdw"));
    ImgLogo96_Free->setVisible(shortAbbr == QLatin1String("QKLumen"));
}

void TMainFormUpd::SetButton(const QString &caption, bool visible)
{
    // An empty caption keeps the present text, so a call can change the visibility alone.
    if (!caption.isEmpty())
        btnUpdate->setText(caption);
    btnUpdate->setVisible(visible);
}

// Asks whether the button would show once the window does; isVisible() would say false while the
// window itself is hidden.
bool TMainFormUpd::ButtonVisible() const { return btnUpdate->isVisibleTo(this); }

// Centres horizontally only: x = (1008 - 349) / 2 = 329, and the height grows from 49 to 58. It
// works from the current geometry, so a second call would raise and enlarge the button again.
void TMainFormUpd::MoveBtnUpdateToCenter()
{
    const int h = int(btnUpdate->height() * 1.2);
    const int dpi = logicalDpiY();
    btnUpdate->setGeometry((width() - btnUpdate->width()) / 2, btnUpdate->y() - MyScale(40, dpi), btnUpdate->width(), h);
}

void TMainFormUpd::SetBusy(bool busy)
{
    // the window stays able to repaint; only input is held back
    pnlUp->setEnabled(!busy);
    btnClose->setEnabled(!busy);
    // Qt stacks override cursors: each SetBusy(true) pushes one and each SetBusy(false) pops one,
    // so the calls must come in pairs.
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else if (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

void TMainFormUpd::SetButtonEnabled(bool enabled) { btnUpdate->setEnabled(enabled); }

// The added 1 keeps the maximum above zero for sizes under 1024 bytes, since a range of 0 to 0
// turns the bar into a busy indicator. For 5,000,000 bytes the maximum is 4883.
void TMainFormUpd::ShowGauge(qint64 maximum)
{
    // the gauge counts in kilobytes: a progress bar holds int values only
    Gauge->setMaximum(int(std::min<qint64>(maximum / 1024 + 1, INT_MAX)));
    Gauge->setValue(0);
    Gauge->show();
    lblText->hide();
}

void TMainFormUpd::SetGaugeProgress(qint64 position)
{
    // QProgressBar ignores values beyond its maximum, so a larger count is capped to fill the bar.
    // A count equal to the announced size ends one step short: 4882 of 4883 for 5,000,000 bytes.
    Gauge->setValue(int(std::min<qint64>(position / 1024, Gauge->maximum())));
}

void TMainFormUpd::HideGauge() { Gauge->hide(); }

// Runs handlers while the session's own call is still on the stack, so a click can arrive in the
// middle of an installation; clickRunning_ turns it away.
void TMainFormUpd::ProcessEvents() { QCoreApplication::processEvents(); }

void TMainFormUpd::CloseWindow() { close(); }
