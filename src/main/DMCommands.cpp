/*
 * Connects program-wide services with widgets: it runs the critical error window, keeps the main
 * window's place, follows the primary screen, switches the language, and opens the SQL console and
 * the first-task balloon. Failures reported while storing or reading settings are only traced, so
 * they do not stop the window. A language click leads to SelectLanguageInMenu, which in turn
 * attaches the click handler. A click on the balloon ends in a message posted to the main window.
 */
#include "main/DMCommands.h"
#include "catalogue/startup/DataModule.h"
#include "catalogue/stores/Params.h"
#include "catalogue/startup/SmallCommands.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/diagnostics/MessageBoxes.h"
#include "foundation/diagnostics/TraceLog.h"
#include "foundation/display/Scaling.h"
#include "foundation/text/MessageFormat.h"
#include "foundation/text/Translate.h"
#include "main/DebugSQLFrm.h"
#include "main/ErrorFrm.h"
#include "main/StartFlags.h"
#include "platform/WindowMessages.h"
#include "ui/Balloon.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScreen>
#include <QWidget>

namespace {

int windowDpi(const QWidget *window)
{
    const QScreen *screen = window->screen();
    return screen ? qRound(screen->logicalDotsPerInch()) : kBaseDpi;
}

// The result is lower case: an item named "itemEN" gives "en", and a code compared with it must be
// lower case too.
QString languageCodeOfItem(const QAction *item) { return item->objectName().right(2).toLower(); }

// True only when the task query is open and empty. A missing data module or a closed query gives
// false, since nothing is then known about the tasks.
bool noTaskYet()
{
    const TSQLiteQuery *tasks = DM() ? DM()->qrTasks() : nullptr;
    return tasks && tasks->Active() && tasks->IsEmpty();
}

} // namespace

TActiveWindowFacts ActiveWindowFacts()
{
    TActiveWindowFacts facts;
    if (const QWidget *form = QApplication::activeWindow()) {
        facts.formClass = QString::fromLatin1(form->metaObject()->className());
        facts.formCaption = form->windowTitle();
    }
    if (const QWidget *control = QApplication::focusWidget()) {
        facts.controlClass = QString::fromLatin1(control->metaObject()->className());
        facts.controlName = control->objectName();
    }
    return facts;
}

bool ShowErrorReport(const TErrorReportRequest &request)
{
    TErrorForm form;
    form.HTTPproxySettings_in = request.proxySettings;
    form.CurTask_inBSThread_in = request.runningTask;
    form.edEmail->setText(request.contactEmail);
    form.lblCaption->setText(request.caption);
    form.memError->setPlainText(request.memo);
    form.chkRestartProgram->setChecked(request.restart);
    if (!request.noRestartReason.isEmpty()) {
        form.chkRestartProgram->setEnabled(false);
        form.chkRestartProgram->setToolTip(request.noRestartReason);
    }
    // Init reads HTTPproxySettings_in to decide on the proxy button, so the fields are filled
    // first. It runs even when the window is not shown, because it also writes the stack file.
    form.Init();
    if (request.show)
        form.exec();
    // The system asked the program to end while the report was open: it ends.
    if (gStart.endRequested) {
        TraceLog(QStringLiteral("ShowCriticalError: the system asked the program to end: no restart"));
        return false;
    }
    return form.chkRestartProgram->isChecked();
}

void MainFormSavePos(QWidget *window) { MainFormSavePos(window, window->windowState()); }

void MainFormSavePos(QWidget *window, Qt::WindowStates oldState)
{
    const bool normal = !(oldState & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
    QString error;
    SetParam(GV.cnSQLite, QStringLiteral("MainForm_NormalState"),
             MainFormNormalStateText(window->geometry(), normal, windowDpi(window)), true, error);
    if (!error.isEmpty())
        TraceLog(QStringLiteral("<<< MainFormSavePos: ") + error);
}

void MainFormRestorePos(QWidget *window)
{
    QString text;
    try {
        text = GetParam(QStringLiteral("MainForm_NormalState"), QString());
    } catch (const std::exception &e) {
        TraceLog(QStringLiteral("<<< MainFormRestorePos: ") + QString::fromUtf8(e.what()));
    }
    const TWindowPlace place = ParseMainFormNormalState(text, windowDpi(window));
    if (place.maximised) {
        window->setWindowState(Qt::WindowMaximized);
        return;
    }
    // The maximised state is left first, so that the bounds apply to a normal window. Left and top
    // are used independently, but a size needs both width and height; with only one of them the
    // present size stays.
    window->setWindowState(Qt::WindowNoState);
    QRect bounds = window->geometry();
    if (place.left)
        bounds.moveLeft(*place.left);
    if (place.top)
        bounds.moveTop(*place.top);
    if (place.width && place.height)
        bounds.setSize(QSize(*place.width, *place.height));
    window->setGeometry(bounds);
    window->setWindowState(Qt::WindowNoState);
}

void WatchDisplayChanges(QObject *context, const std::function<void()> &closeAlertIfShowing)
{
    auto changed = [closeAlertIfShowing] {
        if (DM())
            DM()->WMDisplayChange(closeAlertIfShowing);
    };
    // One connection, to the primary screen of the moment.
    auto connection = std::make_shared<QMetaObject::Connection>();
    // The lambda is copied into the handler below, so the connection handle sits behind a shared
    // pointer: each copy then drops the same old connection before watching the new primary
    // screen. Otherwise former screens would go on reporting changes.
    auto watchPrimary = [context, changed, connection] {
        QObject::disconnect(*connection);
        if (QScreen *screen = QGuiApplication::primaryScreen())
            *connection = QObject::connect(screen, &QScreen::geometryChanged, context, changed);
    };
    watchPrimary();
    // A change of primary screen is itself a display change, as the new screen need not send a
    // geometry signal.
    QObject::connect(qApp, &QGuiApplication::primaryScreenChanged, context, [watchPrimary, changed] {
        watchPrimary();
        changed();
    });
}

void ItemLangClick(QAction *item)
{
    // An action can belong to several objects; the first menu among them is updated. For an action
    // in no menu nothing happens.
    const QList<QObject *> menus = item->associatedObjects();
    for (QObject *o : menus)
        if (auto *menu = qobject_cast<QMenu *>(o)) {
            SelectLanguageInMenu(languageCodeOfItem(item), menu, false);
            return;
        }
}

void SelectLanguageInMenu(const QString &code, QMenu *menu, bool silent)
{
    QString error;
    SetParam(GV.cnSQLite, QStringLiteral("Lang"), code, true, error);
    if (!error.isEmpty())
        TraceLog(QStringLiteral("<<< SelectLanguageInMenu: ") + error);
    const char *const handled = "languageClickHandler";
    for (QAction *item : menu->actions()) {
        // The property records on the item that its handler is attached. Every click comes back
        // through here, and without the mark each pass would add a connection and repeat the
        // language change with its message.
        if (!item->property(handled).toBool()) {
            QObject::connect(item, &QAction::triggered, item, [item] { ItemLangClick(item); });
            item->setProperty(handled, true);
        }
        // The chosen language carries the menu's check mark.
        item->setText(item->text().remove(QStringLiteral(" *")));
        item->setCheckable(true);
        item->setChecked(languageCodeOfItem(item) == code);
    }
    if (!silent)
        InfoBox(Tr(QStringLiteral("[4]Язык интерфейса изменен.")) + QStringLiteral("\r\n")
                    + Tr(QStringLiteral("[1170]Перезапустите программу и службу, чтобы изменения вступили в силу.")),
                Tr(QStringLiteral("[1143]Язык")));
}

void ShowDebugSQLForm_IfNeeded()
{
    if (!AskDebugSQLAccess())
        return;
    TDebugSQLForm form;
    // Set before exec, because showing the window already lists the tables through cn.
    form.cn = GV.cnSQLite;
    form.exec();
}

void ShowBalloonCreate(QWidget *createButton, const QList<QWidget *> &keepClear)
{
    if (!noTaskYet())
        return;
    QString caption;
    if (auto *button = qobject_cast<QAbstractButton *>(createButton))
        caption = button->text();
    caption.remove(QLatin1Char('&'));
    TBalloon &balloon = DMBalloon();
    // Kept over all calls: a second connection would run the click handler twice for one click.
    static bool connected = false;
    if (!connected) {
        QObject::connect(&balloon, &TBalloon::clicked, &balloon, &BalloonBalloonClick);
        connected = true;
    }
    balloon.ActivateHint(createButton, Tr(QStringLiteral("[584]Создание нового задания")),
                         Format(Tr(QStringLiteral("[583]Чтобы создать новое задание, нажмите кнопку \"%s\".")), caption)
                             + QStringLiteral("\r\n\r\n")
                             + Tr(QStringLiteral("[1058]Также укажите учетную запись, от имени которой работает служба.")),
                         TBalloon::Info, 50000, keepClear);
}

void BalloonBalloonClick()
{
    DMBalloon().CancelHint();
    // The tasks are checked again, as one may have been added while the balloon was up.
    if (noTaskYet() && GV.MainForm_handle)
        platform::PostWindowMessage(GV.MainForm_handle, MESS_CreateTask);
}
