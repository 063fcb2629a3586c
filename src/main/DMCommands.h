#pragma once
// The data module's commands that act on the main window's widgets: the
// report window of a critical error, the window place, the language menu,
// the SQL console, the balloon inviting a first task, the page change.
#include <QList>
#include <QString>
#include <QtCore/qnamespace.h>
#include <functional>

#include "catalogue/startup/CriticalErrorReport.h"

class QAction;
class QObject;
class QMenu;
class QWidget;
class TTaskListsPanel;

// The main window's message that opens the task editor for a new task.
constexpr int MESS_CreateTask = 1904;

// The active window and the focused control, for the error's context.
TActiveWindowFacts ActiveWindowFacts();
// Fills the report window, shows it modally when asked, and gives the
// state of its restart box.
bool ShowErrorReport(const TErrorReportRequest &request);

// Stores and applies "MainForm_NormalState" at the window's dpi.
// A window being minimised is saved with the state it had before (oldState).
void MainFormSavePos(QWidget *window);
void MainFormSavePos(QWidget *window, Qt::WindowStates oldState);
void MainFormRestorePos(QWidget *window);

// Calls the data module's WMDisplayChange whenever the primary screen or
// its size changes, for as long as context lives.
void WatchDisplayChanges(QObject *context, const std::function<void()> &closeAlertIfShowing);

// The language menu: an item's code is the last two letters of its name.
void ItemLangClick(QAction *item);
// Stores "Lang" at once, marks the item of the code with " *" (and no other),
// gives every item the click handler and, unless silent, says that the
// language takes effect at the next start.
void SelectLanguageInMenu(const QString &code, QMenu *menu, bool silent);

// Alt+F3: the console after the right access word.
void ShowDebugSQLForm_IfNeeded();

// With no task yet, the balloon beside the create button, clear of the
// given widgets (texts the user reads); a click on it asks the main window
// to create a task.
void ShowBalloonCreate(QWidget *createButton, const QList<QWidget *> &keepClear);
void BalloonBalloonClick();
