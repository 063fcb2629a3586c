#pragma once
#include <QString>

// The schedule page without its widgets: the titles and texts of the main
// schedule and of the second schedule (for differential or incremental
// copies), and what the schedule editor is opened with.

// The summary shown for the second schedule while it has no code of its
// own: "<not set>", that the main schedule applies (while it is on), and
// the number of small copies between full ones. Asking for it while a
// second schedule is set raises EAssertionFailed.
QString ShowScheduleText(bool scheduleOn, quint8 backupType, int quotaSmall, bool smallCodeSet);

struct TSchedulePageInput {
    quint8 BackupType = 0;
    bool ScheduleOn = false;    // the schedule-on button
    bool SmallTicked = false;   // the second schedule's box
    QString MainCode;           // schedule code texts; empty: none
    QString SmallCode;
    int QuotaSmall = 0;
};

struct TSchedulePageLayout {
    bool SmallOffered = false;  // box, title, text and edit button of the second schedule
    bool SmallEnabled = false;  // its text and edit button
    QString SmallTitle;
    QString MainTitle;
    QString MainText;
    QString SmallText;
};
// Runs the display of the codes (GetRaspisString_Display), which raises
// for a broken schedule code.
TSchedulePageLayout SchedulePageLayout(const TSchedulePageInput &in);

// The schedule editor's call for one of the two schedules.
struct TScheduleEditCall {
    int TaskType = 1;          // 0 group, 1 task
    QString RaspisCode;        // the code edited
    bool IsSmall = false;
    QString RaspisCode_full;   // the second schedule: the main schedule's code
    QString Caption;
};
TScheduleEditCall ScheduleEditCall(int taskType, bool small, const QString &mainCode, const QString &smallCode,
                                   const QString &caption);
