/*
 * Shows the service log of one day and, when that day is today, keeps the view in step with the
 * file. The caller sets curDate, then showEvent refreshes the cached date and loads the log; the
 * arrow buttons change curDate and reload through ShowLog_curDate. A timer tick asks follower_ for
 * changes and appends or refills the text. follower_ is shared by loading and polling, and its
 * path tells the tick whether today's file is loaded or still awaited.
 */
#include "main/ServiceLogFrm.h"

#include "catalogue/stores/IniFile.h"
#include "foundation/diagnostics/MessageBoxes.h"
#include "foundation/files/FileSize.h"
#include "foundation/i18n/PrlTranslate.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/text/TextLines.h"
#include "foundation/text/Translate.h"
#include "platform/DriveTable.h"
#include "ui/LogView.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The tick handler stops the timer and restarts it at its end, so this is the pause between two
// ticks, not a fixed beat.
constexpr int kServiceLogTimerMs = 1000;

// The path is converted for the file system test alone; the status line and the clipboard get it
// unconverted.
bool serviceLogExists(const QString &path) { return QFileInfo::exists(platform::ToHostPath(path)); }

} // namespace

TServiceLogForm::TServiceLogForm(QWidget *parent)
    : QDialog(parent), lblCurDate(new QLabel(this)), btnLeft(new QToolButton(this)), btnRight(new QToolButton(this)),
      memServiceLog(new QTextEdit(this)), sb(new QStatusBar(this)), sbPanel(new QLabel(sb)),
      lblLogSize(new QLabel(this)), btnCopyPathToClipboard(new QPushButton(this)), btnClose(new QPushButton(this)),
      Timer(new QTimer(this))
{
    setObjectName(QStringLiteral("TServiceLogForm"));
    for (auto [w, name] : std::initializer_list<std::pair<QObject *, const char *>>{
             {lblCurDate, "lblCurDate"}, {btnLeft, "btnLeft"}, {btnRight, "btnRight"}, {memServiceLog, "memServiceLog"},
             {sb, "sb"}, {lblLogSize, "lblLogSize"}, {btnCopyPathToClipboard, "btnCopyPathToClipboard"},
             {btnClose, "btnClose"}, {Timer, "Timer"}})
        w->setObjectName(QLatin1String(name));
    setWindowTitle(Tr(QStringLiteral("[1031]Журнал службы")));
    setMinimumSize(600, 500);
    QFont bold = lblCurDate->font();
    bold.setBold(true);
    lblCurDate->setFont(bold);
    btnLeft->setArrowType(Qt::LeftArrow);
    btnLeft->setToolTip(Tr(QStringLiteral("[1032]Предыдущий день")));
    btnRight->setArrowType(Qt::RightArrow);
    btnRight->setToolTip(Tr(QStringLiteral("[1033]Следующий день")));
    memServiceLog->setReadOnly(true);
    memServiceLog->setLineWrapMode(QTextEdit::NoWrap);
    QFont mono(QStringLiteral("Courier New"));
    mono.setStyleHint(QFont::Monospace);
    memServiceLog->setFont(mono);
    sb->addWidget(sbPanel, 1);
    sb->setSizeGripEnabled(false);
    btnCopyPathToClipboard->setText(Tr(QStringLiteral("[654]Скопировать путь")));
    btnCopyPathToClipboard->hide();
    btnClose->setText(Tr(QStringLiteral("[50]Закрыть")));
    Timer->setInterval(kServiceLogTimerMs);

    auto *top = new QHBoxLayout;
    top->addWidget(btnLeft);
    top->addWidget(lblCurDate);
    top->addWidget(btnRight);
    top->addStretch(1);
    top->addWidget(lblLogSize);
    top->addWidget(btnCopyPathToClipboard);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(btnClose);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(memServiceLog, 1);
    layout->addLayout(bottom);
    layout->addWidget(sb);

    connect(btnLeft, &QToolButton::clicked, this, &TServiceLogForm::btnLeftClick);
    connect(btnRight, &QToolButton::clicked, this, &TServiceLogForm::btnRightClick);
    connect(btnCopyPathToClipboard, &QPushButton::clicked, this, &TServiceLogForm::btnCopyPathToClipboardClick);
    connect(btnClose, &QPushButton::clicked, this, &TServiceLogForm::btnCloseClick);
    connect(Timer, &QTimer::timeout, this, &TServiceLogForm::TimerTimer);

    if (GV.Translator)
        GV.Translator->TranslateForm(this);
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // Integer percentages of the area left free by panels: 1920 x 1040 gives 1824 x 936.
        resize(area.width() * 95 / 100, area.height() * 90 / 100);
    }
}

// The leading :: reaches the free function of the same name; without it the method would call
// itself.
QString TServiceLogForm::LogFileName_ForDay(int day) const { return ::LogFileName_ForDay(day); }

void TServiceLogForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for instance on restoring a minimised
    // window, and must not reload the log or move the reader's position.
    if (event->spontaneous())
        return;
    // Zero differs from a real day number, so the TimerTimer call below works out today's path
    // again. That call also starts the timer, which closeEvent stops.
    Today = 0;
    Today_LogFile.clear();
    TimerTimer();
    ShowLog_curDate();
}

// Adds new text below what is shown. Empty lines inside the text are kept: the pieces A, empty, B,
// empty give three lines, and the last piece is dropped.
void TServiceLogForm::appendLines(const QString &text)
{
    const QStringList lines = SplitTextLines(text);
    // the text ends with a line break: the piece after it is empty
    for (int i = 0; i < lines.size(); ++i)
        if (i + 1 < lines.size() || !lines[i].isEmpty())
            AddLogLine(memServiceLog, lines[i], false);
    memServiceLog->verticalScrollBar()->setValue(memServiceLog->verticalScrollBar()->maximum());
}

// Loads the log of curDate and brings the label, buttons, status line and size in step with it.
// Whoever changes curDate must call this afterwards.
void TServiceLogForm::ShowLog_curDate()
{
    const int today = TodayDayNumber();
    lblCurDate->setText(ServiceLogDayLabel(curDate, today));
    btnRight->setEnabled(curDate < today); // no log of a day to come
    const QString path = LogFileName_ForDay(curDate);
    if (serviceLogExists(path)) {
        QString text;
        follower_.Load(path, curDate == today, text);
        // Recorded here so that the next tick sees no size change and leaves the label alone.
        if (curDate == today)
            prev_Today_filesize = follower_.Size();
        memServiceLog->clear();
        // The view stays hidden while it is filled, which avoids repainting during the load of a
        // long log.
        memServiceLog->hide();
        PutLog(memServiceLog, text, true);
        memServiceLog->verticalScrollBar()->setValue(memServiceLog->verticalScrollBar()->maximum());
        memServiceLog->show();
        sbPanel->setText(Tr(QStringLiteral("[425]Файл")) + QStringLiteral(": ") + path);
        lblLogSize->setText(ServiceLogSizeText(follower_.Size()));
        btnCopyPathToClipboard->show();
    } else {
        // A fresh follower drops the path of the day shown before. TimerTimer takes the empty path
        // as a sign that no file is loaded and looks for today's log to appear.
        follower_ = TServiceLogFollower();
        memServiceLog->setPlainText(Tr(QStringLiteral("[1034]Нет журнала на эту дату")));
        sbPanel->clear();
        lblLogSize->clear();
        btnCopyPathToClipboard->hide();
    }
    // Showing the day recorded as the error date clears that record, whether or not the day has a
    // log file. Both sides are compared as decimal text.
    if (Read_INI_file(QStringLiteral("ServiceLog_ErrorDate"), QString()) == QString::number(curDate)) {
        QString error;
        DeleteParam_INI_file(QStringLiteral("ServiceLog_ErrorDate"), error);
        if (!error.isEmpty())
            ErrorBox(error);
    }
}

void TServiceLogForm::TimerTimer()
{
    Timer->stop();
    const int today = TodayDayNumber();
    // Catches midnight while the window is open. A window left on the old day then stops
    // following, because curDate no longer equals Today.
    if (Today != today) {
        Today = today;
        Today_LogFile = LogFileName_ForDay(today);
    }
    // Polling needs today's file to be the one loaded; text from another file would otherwise be
    // mixed into the view.
    if (curDate == Today && follower_.Path() == Today_LogFile) {
        QString text;
        // For Appended the text holds the lines to add below; for Reloaded it refills the whole
        // view.
        switch (follower_.Poll(text)) {
        case TServiceLogFollower::Change::Appended:
            appendLines(text);
            break;
        case TServiceLogFollower::Change::Reloaded:
            PutLog(memServiceLog, text, true);
            memServiceLog->verticalScrollBar()->setValue(memServiceLog->verticalScrollBar()->maximum());
            break;
        case TServiceLogFollower::Change::None:
            break;
        }
        if (follower_.Size() != prev_Today_filesize) {
            prev_Today_filesize = follower_.Size();
            lblLogSize->setText(ServiceLogSizeText(prev_Today_filesize));
        }
    } else if (curDate == Today && follower_.Path().isEmpty() && serviceLogExists(Today_LogFile)) {
        ShowLog_curDate();  // today's log was created since the day was shown
    }
    Timer->start();
}

void TServiceLogForm::btnLeftClick()
{
    // There is no lower limit: a day without a log shows the message and the reader can go on
    // stepping back.
    --curDate;
    ShowLog_curDate();
}

void TServiceLogForm::btnRightClick()
{
    // Repeats the rule behind the button's enabled state, so a direct call cannot pass today
    // either.
    if (curDate >= TodayDayNumber())
        return;
    ++curDate;
    ShowLog_curDate();
}

void TServiceLogForm::btnCopyPathToClipboardClick()
{
    try {
        const QString path = LogFileName_ForDay(curDate);
        // The file is looked up again at the click; if it has gone since the day was shown, the
        // clipboard gets an empty text.
        QGuiApplication::clipboard()->setText(serviceLogExists(path) ? path : QString());
    } catch (const std::exception &e) {
        ErrorBox(QString::fromUtf8(e.what()));
    }
}

void TServiceLogForm::btnCloseClick() { close(); }

void TServiceLogForm::closeEvent(QCloseEvent *event)
{
    // A hidden window has nothing to follow; the next showEvent starts the timer again.
    Timer->stop();
    QDialog::closeEvent(event);
}

void TServiceLogForm::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        // Goes through closeEvent so that the timer stops; QDialog's own Escape handling hides the
        // dialog without that event.
        close();
        return;
    }
    QDialog::keyPressEvent(event);
}
