#pragma once
// Commands of the data module on the main window's lists and menus: the
// page change of the task details, the captions of the backup popup menu,
// the action after all tasks, and the structure file of a files list.
#include <QString>
#include <QStringList>
#include <functional>

#include "mainlists/TaskTree.h"
#include "foundation/stored/FilesList.h"

class TLogModel;

// The page chosen in the task details: remembered for the focused node's
// kind (task or group), so that the other kind keeps its own page. On the
// log page, with rows in the log, a focused task or group and no focused
// log row, the last row is focused and selected alone.
void pgChange(TaskPage page, const TTasksModel &tasks, TLogModel &log, TaskPage &lastForTasks,
              TaskPage &lastForGroups);

// The popup menu of a backup: the view item ("[190]: Full", "Diff" or
// "Inc" for backup types 1 to 3) and the summary item ("[113]: Full + Diff"
// or "Full + Inc" for a dependent type 2 or 3). The summary caption is also
// kept for the contents window (SummaryModeCaption).
void SetRestorePopupCaptions(int backupType, int dependentType, QString &viewCaption, QString &summaryCaption);
QString &SummaryModeCaption();

// The question asked while a task runs before an action after all tasks is
// kept (its title given).
QString ActionAfterAllTasksQuestion(const QString &actionTitle);

// The structure file of a files list: "SourcePath.txt" (kind 1, source
// paths) or "DestPath.txt" (kind 2, paths inside the copy) in "TempFolder".
QString StructureFileName(int kind);
// Writes the full path of every end node, one a line, joined with the
// separator; idle() runs after each line. The error text, empty on success.
QString WriteStructureFile(const QString &file, int kind, const QString &separator, const PMassSourceFiles &files,
                           const std::function<void()> &idle = {});

// The delay of the drive refresh armed by a device change.
inline constexpr int kRefreshDrivesDelayMs = 1500;
