#pragma once

// The e-mail notice page without its widgets. The notice choice (its first
// entry: no notice) enables the subject, the sender box and both report
// boxes; each report box its recipients; the test button needs a report.
struct TNoticeControlStates {
    bool Subject = false;     // label, field and help
    bool Sender = false;      // the SMTP connection box
    bool Reports = false;     // detailed and short report boxes
    bool DetailedRecipients = false;
    bool ShortRecipients = false;
    bool TestButton = false;
};
TNoticeControlStates NoticeControlStates(int emailNotifyIndex, bool detailed, bool shortReport);
