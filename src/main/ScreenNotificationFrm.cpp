/*
 * Keeps a tabbed window of finished-run reports. AddReport brings the window to the front, builds
 * a page from a result header and a coloured log, and selects the new tab. A filter on the log's
 * viewport turns clicks on web addresses into browser calls. The tabs are the state shared by the
 * methods: the tab menu removes the current one, and closing the window deletes them all, so the
 * next report starts from an empty set.
 */
#include "main/ScreenNotificationFrm.h"

#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/display/RunStatus.h"
#include "foundation/i18n/PrlTranslate.h"
#include "foundation/net/NetSettings.h"
#include "foundation/system/Launch.h"
#include "foundation/text/Translate.h"
#include "ui/ControlHelpers.h"
#include "ui/ImgListSmall.h"
#include "ui/LogView.h"

#include <QAction>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTextBlock>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QVBoxLayout>

TScreenNotificationForm::TScreenNotificationForm(QWidget *parent)
    : QDialog(parent), pg(new QTabWidget(this)), btnClose(new QPushButton(this)), Pop(new QMenu(this)),
      ItemExitTray(Pop->addAction(Tr(QStringLiteral("[50]закрыть"))))
{
    setObjectName(QStringLiteral("TScreenNotificationForm"));
    pg->setObjectName(QStringLiteral("pg"));
    btnClose->setObjectName(QStringLiteral("btnClose"));
    Pop->setObjectName(QStringLiteral("Pop"));
    ItemExitTray->setObjectName(QStringLiteral("ItemExitTray"));
    setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    setWindowTitle(GV.AppNameVer);
    setMinimumSize(400, 300);

    auto *title = new QLabel(Tr(QStringLiteral("[448] Уведомление")), this);
    QFont titleFont = title->font();
    titleFont.setPixelSize(19);
    title->setFont(titleFont);
    pg->setUsesScrollButtons(false);
    // With this policy the tab bar emits customContextMenuRequested, which the lambda below
    // answers with Pop.
    pg->tabBar()->setContextMenuPolicy(Qt::CustomContextMenu);
    btnClose->setText(Tr(QStringLiteral("[50]Закрыть")));
    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(btnClose);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addWidget(pg, 1);
    layout->addLayout(bottom);

    connect(btnClose, &QPushButton::clicked, this, &TScreenNotificationForm::btnCloseClick);
    connect(ItemExitTray, &QAction::triggered, this, &TScreenNotificationForm::ItemExitTrayClick);
    connect(pg->tabBar(), &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        const int tab = pg->tabBar()->tabAt(at);
        // tabAt gives -1 beside the tabs. The tab under the pointer must become current before the
        // menu opens, because ItemExitTrayClick removes the current tab and knows nothing of the
        // click position.
        if (tab < 0)
            return;
        pg->setCurrentIndex(tab);
        Pop->popup(pg->tabBar()->mapToGlobal(at));
    });

    if (GV.Translator)
        GV.Translator->TranslateForm(this);
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        // Takes 80% of the screen but not less than the minimum size: 1920 x 1080 gives 1536 x
        // 864, while a width of 480 gives 384 and is raised to 400.
        resize(qMax(400, int(0.8 * area.width())), qMax(300, int(0.8 * area.height())));
        move(area.center() - rect().center());
    }
}

// Adds one report as a new tab. A TaskType of 0 selects the group wording, other values the task
// wording; status picks the header icon.
void TScreenNotificationForm::AddReport(const QString &TaskName, quint8 TaskType, const QString &rep,
                                        const QString &result_st, quint8 status)
{
    if (isHidden())
        show();
    raise();
    activateWindow();
    // on top for a moment, so that the window comes above the others
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // Qt hides a window when its flags change, so each of the two flag changes needs a show()
    // after it.
    show();
    setWindowFlag(Qt::WindowStaysOnTopHint, false);
    show();

    auto *page = new QWidget;
    auto *header = new QWidget(page);
    // The header's labels are placed by hand without a layout, so it has no height of its own and
    // must be given one. Before scaling, the icon is at (5, 6) and the two text lines at (29, 5)
    // and (29, 21).
    header->setFixedHeight(MyScale(46, this));
    auto *image = new QLabel(header);
    image->setPixmap(ImgListSmall().Pixmap(GetImageForStatus(status)));
    image->move(MyScale(5, this), MyScale(6, this));
    QString caption = TaskType == 0 ? Tr(QStringLiteral("[741]Выполнение группы \"%s\" завершено"))
                                    : Tr(QStringLiteral("[740]Выполнение задания \"%s\" завершено"));
    auto *first = new QLabel(caption.replace(QStringLiteral("%s"), TaskName), header);
    first->move(image->x() + MyScale(24, this), image->y() - MyScale(1, this));
    auto *second = new QLabel(Tr(QStringLiteral("[716]Результат")) + QStringLiteral(": ") + result_st, header);
    second->move(first->x(), first->y() + MyScale(16, this));

    auto *log = new QPlainTextEdit(page);
    log->setObjectName(QStringLiteral("memLog"));
    log->setReadOnly(true);
    log->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Mouse events of a text view arrive at its viewport, not at the view itself, so the filter
    // goes there and eventFilter gets back to the view through parent().
    log->viewport()->installEventFilter(this);
    log->setFocusPolicy(Qt::ClickFocus);
    QFont mono(QStringLiteral("Courier New"));
    mono.setStyleHint(QFont::Monospace);
    const bool chinese = GV.Translator && GV.Translator->CurrentLangID() == QLatin1String("zh");
    mono.setPointSizeF(chinese ? 12 : font().pointSizeF());
    log->setFont(mono);
    // every line in its log colour, in one pass over the document
    PutLog(log, rep, true);

    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(header);
    layout->addWidget(log, 1);
    // Pads short captions and leaves long ones whole: a 4-letter name with its two spaces makes 6
    // characters and gets 10 more spaces to reach 16.
    const QString tabCaption = (QStringLiteral(" ") + TaskName + QStringLiteral(" ")).leftJustified(kTabCaptionWidth);
    pg->setCurrentIndex(pg->addTab(page, tabCaption));
}

void TScreenNotificationForm::ScreenNotificationShow()
{
    show();
    raise();
    activateWindow();
}

void TScreenNotificationForm::memLogURLClick(const QString &url)
{
    if (url.startsWith(QLatin1String("http"), Qt::CaseInsensitive))
        OpenURLInBrowser(url);
}

// A click on a web address in a log view opens it.
bool TScreenNotificationForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        auto *log = qobject_cast<QPlainTextEdit *>(watched->parent());
        if (log && log->viewport() == watched) {
            const QTextCursor at = log->cursorForPosition(static_cast<QMouseEvent *>(event)->position().toPoint());
            const QString line = at.block().text();
            static const QRegularExpression address(QStringLiteral("https?://\\S+"), QRegularExpression::CaseInsensitiveOption);
            for (auto it = address.globalMatch(line); it.hasNext();) {
                const QRegularExpressionMatch m = it.next();
                // The click counts when its column lies within the match, both ends included: an
                // address in columns 4 to 19 has capturedEnd 20, so positions 4 to 20 open it.
                if (at.positionInBlock() >= m.capturedStart() && at.positionInBlock() <= m.capturedEnd())
                    memLogURLClick(m.captured());
            }
        }
    }
    // The event is passed on, so the view still handles the release for text selection.
    return QDialog::eventFilter(watched, event);
}

void TScreenNotificationForm::ItemExitTrayClick()
{
    QWidget *page = pg->currentWidget();
    if (page) {
        // removeTab takes the page out without deleting it, so the page is freed separately. The
        // pointer is fetched before the removal, since another tab becomes current afterwards.
        pg->removeTab(pg->currentIndex());
        page->deleteLater();
    }
    if (pg->count() == 0)
        close();
}

void TScreenNotificationForm::freeTabs()
{
    while (pg->count() > 0) {
        QWidget *page = pg->widget(0);
        pg->removeTab(0);
        delete page;
    }
}

void TScreenNotificationForm::btnCloseClick() { close(); }

void TScreenNotificationForm::closeEvent(QCloseEvent *event)
{
    freeTabs();
    QDialog::closeEvent(event);
}

void TScreenNotificationForm::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F1) {
        RunHelp(HelpTopicAddress(210));
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        // QDialog's own Escape handling hides the dialog without a close event, which would leave
        // the tabs in place; close() goes through closeEvent and frees them.
        close();
        return;
    }
    QDialog::keyPressEvent(event);
}
