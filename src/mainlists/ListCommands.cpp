/*
 * Handles commands on the main window's lists and menus: it remembers the details page by node
 * kind, builds the backup menu captions, confirms the action after all tasks, exports a files list
 * as text and delays the drive refresh. The export runs in a fixed order: the folder is created,
 * the end node paths are written, the file is closed and then opened through the shell. Its errors
 * travel as texts, empty meaning success, up to SaveStructure, which shows them. The action change
 * works through global variables and looks at the running task both before and after its question.
 */
#include "mainlists/ListCommands.h"
#include "catalogue/startup/DataModule.h"
#include "catalogue/stores/Params.h"
#include "mainlists/RunLogList.h"
#include "foundation/diagnostics/Diagnostics.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/diagnostics/MessageBoxes.h"
#include "foundation/diagnostics/TraceLog.h"
#include "foundation/files/FolderOps.h"
#include "foundation/files/PathChain.h"
#include "foundation/files/PathText.h"
#include "foundation/files/TextFiles.h"
#include "foundation/service/DeviceChange.h"
#include "foundation/service/ServiceLink.h"
#include "foundation/service/ServiceProtocol.h"
#include "foundation/system/Launch.h"
#include "foundation/system/PowerActions.h"
#include "foundation/text/CommonStrings.h"
#include "foundation/text/MessageFormat.h"
#include "foundation/text/Translate.h"
#include "platform/DriveTable.h"

#include <QFileInfo>
#include <QTimer>

void pgChange(TaskPage page, const TTasksModel &tasks, TLogModel &log, TaskPage &lastForTasks, TaskPage &lastForGroups)
{
    const PTask task = GetFocusedTask(tasks);
    // Without a focused node neither remembered page changes.
    if (task)
        (task->TaskType == 0 ? lastForGroups : lastForTasks) = page;
    // A log row that already has the focus is left alone, so changing pages doesn't lose the
    // user's place.
    if (page == TaskPage::Log && task && log.TopCount() > 0 && !log.FocusedNode()) {
        log.ClearSelection();
        TVTNode *last = log.GetLast();
        log.SetFocusedNode(last, true);
        log.ScrollIntoView(last);
    }
}

QString &SummaryModeCaption()
{
    static QString caption;
    return caption;
}

// Both captions are in-out: a type outside its range leaves the caller's text as it was, and that
// unchanged summary text is still what SummaryModeCaption keeps. Dependent type 3 takes kinds[2]
// and gives "Full + Inc".
void SetRestorePopupCaptions(int backupType, int dependentType, QString &viewCaption, QString &summaryCaption)
{
    static const char *const kinds[] = {"Full", "Diff", "Inc"};
    if (backupType >= 1 && backupType <= 3)
        viewCaption = Tr(QStringLiteral("[190]Просмотр резервной копии")) + QStringLiteral(": ")
                      + QLatin1String(kinds[backupType - 1]);
    if (dependentType == 2 || dependentType == 3)
        summaryCaption = Tr(QStringLiteral("[113]Режим суммирования")) + QStringLiteral(": Full + ")
                         + QLatin1String(kinds[dependentType - 1]);
    SummaryModeCaption() = summaryCaption;
}

QString ActionAfterAllTasksQuestion(const QString &actionTitle)
{
    return Format(Tr(QStringLiteral("[204]Вы выбрали следующее действие:<br><br>%s")),
                  Tr(QStringLiteral("[133]После выполнения заданий")) + QStringLiteral(": ") + actionTitle)
           + QStringLiteral("\r\n\r\n")
           + Format(Tr(QStringLiteral("[897]Для подтверждения выбора нажмите \"%s\".")), Tr(QStringLiteral("[719]Да")));
}

// Returns the index the list should show. An index outside values counts as entry 0; an empty
// value clears the stored action at once, without a question.
int TDM::cbActionAfterAllTasksChange(const QStringList &values, int chosen, const std::function<void()> &focusTree)
{
    if (chosen < 0 || chosen >= values.size())
        chosen = 0;
    const QString action = values.value(chosen);
    if (focusTree)
        focusTree();
    if (action.isEmpty()) {
        SetGlobalVar(kVarActionAfterAllTasks, QString());
        return chosen;
    }
    // indexOf gives -1 for a stored value that is not in the list; max turns that into entry 0.
    const int current = std::max<int>(0, int(values.indexOf(GetGlobalVar(kVarActionAfterAllTasks))));
    if (CurTask_inBSThread == -1)
        return current;
    IsConfirmingActionAfterAllTasks = true;
    const int answer = QuestBox(ActionAfterAllTasksQuestion(GetActionTitle(action)), Attention_st, 1);
    IsConfirmingActionAfterAllTasks = false;
    // The task is looked at again because it can end while the question box is open; a Yes that
    // comes too late stores nothing.
    if (answer == kBoxResultYes && CurTask_inBSThread != -1) {
        SetGlobalVar(kVarActionAfterAllTasks, action);
        TraceLog(QStringLiteral("OK: SetGlobalVar: ActionAfterAllTasks=") + action);
    }
    return current;
}

QString StructureFileName(int kind)
{
    QString folder;
    // A parameter that cannot be read leaves the folder empty instead of failing the caller.
    try {
        folder = GetParam(QStringLiteral("TempFolder"), QString());
    } catch (const std::exception &) {
    }
    return AddSlesh(folder) + (kind == 1 ? QStringLiteral("SourcePath.txt") : QStringLiteral("DestPath.txt"));
}

QString WriteStructureFile(const QString &file, int kind, const QString &separator, const PMassSourceFiles &files,
                           const std::function<void()> &idle)
{
    QString error;
    TTextFile text;
    TryAssignFile(file, text, error);
    if (error.isEmpty())
        TryOpenFile(text, kTextFileRewrite, error);
    if (!error.isEmpty())
        return error;
    for (qint64 i = 0; i < qint64(files.size()); ++i) {
        if (!files[size_t(i)].IsEndNode)
            continue;
        QString path;
        GetPathByChain(files, i, kind, path, separator);
        if (!text.WriteLn(path)) {
            error = QStringLiteral("The line cannot be written to \"") + file + QLatin1Char('"');
            break;
        }
        if (idle)
            idle();
    }
    // The file is closed after a failed write too, but the write error is the one reported; a
    // close error shows only when all lines were written.
    QString closeError;
    TryCloseFile(text, closeError);
    return error.isEmpty() ? closeError : error;
}

void TDM::SaveStructure(int kind, const QString &separator, const PMassSourceFiles &files,
                        const std::function<void()> &idle)
{
    const QString file = StructureFileName(kind);
    QString error;
    MyForceDirectories(ExtractFilePath(file), error);
    if (error.isEmpty())
        error = WriteStructureFile(file, kind, separator, files, idle);
    if (!error.isEmpty()) {
        ErrorBox(error);
        return;
    }
    if (!QFileInfo::exists(platform::ToHostPath(file)))
        return;
    if (const int code = Flintrock_ShellExecuteEx(nullptr, QStringLiteral("open"), file, QString(), QString(), SW_SHOWNORMAL);
        code != 0)
        ErrorBox(MySysErrorMessage(code) + QStringLiteral("\r\n") + file);
}

// Created on first use and not started here. Starting it again while it runs begins the 1500 ms
// anew. The lambda's use of this ends with the timer, which the data module owns.
QTimer *TDM::RefreshDrivesTimer()
{
    if (!refreshDrivesTimer_) {
        refreshDrivesTimer_ = std::make_unique<QTimer>();
        refreshDrivesTimer_->setSingleShot(true);
        refreshDrivesTimer_->setInterval(kRefreshDrivesDelayMs);
        QObject::connect(refreshDrivesTimer_.get(), &QTimer::timeout, [this] { RefreshDrivesTimerTimer(); });
    }
    return refreshDrivesTimer_.get();
}

void TDM::RefreshDrivesTimerTimer()
{
    // Cancels a pending shot when the refresh is called directly, so it does not run a second
    // time.
    if (refreshDrivesTimer_)
        refreshDrivesTimer_->stop();
    DeviceChange_RefreshDrives(GV.MainForm_handle);
}
