#pragma once
#include <QLatin1String>
#include <QtGlobal>

// The words and positions of the texts shared with the background service.

// The largest buffer the service makes. A larger object is refused at
// opening: its texts would be read whole into this program's memory.
constexpr qint64 kSharedBufferMaxSize = 64 * 1024 * 1024;

// Status buffer: lines read by position; nothing is read or edited line by
// line unless the buffer holds at least kBSThreadMinLines lines.
namespace BSLine {
constexpr int TaskId = 0;          // running task's id, "-1" when none
constexpr int RunState = 1;        // "STARTED" or "ENDED"
constexpr int Caption = 2;
constexpr int ProgressCaption = 3;
constexpr int ProgressText = 4;    // shown while Percent is empty
constexpr int Percent = 5;         // decimal integer, at most three digits
constexpr int LogId = 6;
constexpr int GroupId = 7;
constexpr int GroupLogId = 8;
constexpr int BackupId = 9;        // "0" or no number: none
constexpr int TaskStart = 10;      // day number
constexpr int GroupStart = 11;     // day number
constexpr int TaskStatus = 12;
constexpr int GroupStatus = 13;
constexpr int BackupType = 14;
constexpr int TaskNotice = 17;
constexpr int GroupNotice = 18;
constexpr int Paused = 19;         // "1" while paused
constexpr int GroupLogBase64 = 20; // Base64 of the UTF-8 text
constexpr int TimeLeft = 23;       // "-" when unknown
constexpr int Speed = 24;          // "-" when unknown
constexpr int FirstLogLine = 31;   // the task's run log from here on
} // namespace BSLine
constexpr int kBSThreadMinLines = 26;
inline constexpr QLatin1String kRunStarted("STARTED");
inline constexpr QLatin1String kRunEnded("ENDED");

// Orders buffer: the order word starts the line.
inline constexpr QLatin1String kOrderRefreshStarted("RefreshStarted");
inline constexpr QLatin1String kOrderRefreshTask("RefreshTask");
inline constexpr QLatin1String kOrderRefreshBackups("RefreshBackups");
inline constexpr QLatin1String kOrderRefreshGarbage("RefreshGarbage");
// More lines than this: the writer empties the buffer first.
constexpr int kOrdersMaxLines = 100;
// An order is stale this many seconds after it was written.
constexpr int kOrderLifeSeconds = 6;

// Command buffer: one command.
inline constexpr QLatin1String kCommandSuspend("suspend");
inline constexpr QLatin1String kCommandResume("resume");
inline constexpr QLatin1String kCommandCancel("cancel");
inline constexpr QLatin1String kCommandStop("stop");
inline constexpr QLatin1String kCommandPriority("prior="); // followed by the 1-based choice

// Global buffer variables.
inline constexpr QLatin1String kVarActionAfterAllTasks("ActionAfterAllTasks");
inline constexpr QLatin1String kVarIsQueryEndSession("IsQueryEndSession");
inline constexpr QLatin1String kVarServiceAccount("ServiceAccount_whenServiceStarted");
