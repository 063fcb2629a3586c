#pragma once
#include <QtGlobal>

// Messages that the lists' logic posts to the main window (GV.MainForm_handle).
constexpr int MESS_RunTaskManually = 1424; // runs the focused task (the preview's run button)
constexpr int MESS_SetBackupsActions = 1831;
constexpr int MESS_ShowExpiredTasks = 1833; // offers the missed runs (after a resume)
constexpr int MESS_SetTaskActions = 1834;
constexpr int MESS_LogFocusChanged = 1838;
constexpr int MESS_SetLogButtons = 1839;
constexpr int MESS_DeleteLogRecord = 1840; // the run log's Del key: deletes the selected records
constexpr int MESS_GotoExecutionLog = 1880; // the queue window: WParam the task whose run log to show
constexpr int MESS_TaskFocusChanged = 1905;
constexpr int MESS_DeleteBackup = 1925;
constexpr int MESS_MyCleanUpProcedure = 1875; // the main program's one-time clean-up

// Posts the message to the main window; nothing when there is none.
void PostToMainForm(int msg, qintptr wParam = 0, qintptr lParam = 0);
