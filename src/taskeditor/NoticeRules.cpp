/*
 * Derives the controls' states from the notice choice and the two report ticks; index 0 or below
 * switches everything off.
 */
#include "taskeditor/NoticeRules.h"

TNoticeControlStates NoticeControlStates(int emailNotifyIndex, bool detailed, bool shortReport)
{
    TNoticeControlStates s;
    const bool on = emailNotifyIndex > 0;
    s.Subject = s.Sender = s.Reports = on;
    s.DetailedRecipients = on && detailed;
    s.ShortRecipients = on && shortReport;
    s.TestButton = s.DetailedRecipients || s.ShortRecipients;
    return s;
}
