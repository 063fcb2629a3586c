#pragma once
#include <QString>
#include <functional>

class TSQLiteConnection;
class TTaskEditor;

// The checks of one page of the task editor before the wizard moves on or
// the OK action saves. They read the editor's state (the window copies its
// controls into it first), write back what they tidy (trimmed texts,
// options switched off), ask their questions through the message boxes and
// report the first failure; the window then shows the page, the message
// and the focus.

// Where the focus goes after a failure.
enum class TCheckFocus {
    None, Name, SourceList, ZipPassword, SevenZipPassword, DoNotCompress, UpdatePath, SyncTemplate,
    StorageList, TemplateNaming, QuotaCount, QuotaPeriod, QuotaSize, CondPath, CondHost, CondApp,
    CommandLine1, User1, Password1, CommandLine2, User2, Password2, Subject, SmtpList,
    DetailedRecipients, ShortRecipients, ArchiveExt
};

// What the window does after the message.
enum class TCheckFollowUp { None, ChooseUpdatePath, StorageKindsMenu };

// The window's switches the record does not keep apart, and captions the
// messages name. ArchiveExtOn is written back.
struct TPageCheckSwitches {
    bool CopyKindChosen = true;   // copies: one of full, differential, incremental chosen
    bool ZipEncrypt = false;
    bool SevenZipEncrypt = false;
    bool RunAsOther1 = false;     // the program before the task runs under an account
    bool RunAsOther2 = false;
    bool ArchiveExtOn = false;
    QString ScheduleButtonCaption;
    QString SenderCaption;
};

struct TPageCheckResult {
    bool Passed = true;
    QString Page;
    QString Message;   // a warning box; empty: nothing to show (a question answered No)
    QString Caption;   // empty: the program's
    TCheckFocus Focus = TCheckFocus::None;
    TCheckFollowUp FollowUp = TCheckFollowUp::None;
    bool MailTab = false;  // the notice page's e-mail tab comes forward
};

// The look into a destination folder: CheckObjectExists's result (1
// exists, 0 missing, 2 unreachable), whether it holds nothing, the error.
struct TFolderLook {
    int Exists = 0;
    bool IsEmpty = true;
    QString Error;
};
using TFolderLooker = std::function<TFolderLook(const QString &path, int kind, const QString &accessParam)>;
// The default looker: CheckObjectExists on a worker thread behind the busy
// panel, the main thread's events processed meanwhile. Tests replace it.
TFolderLooker &DestinationFolderLooker();

// Checks one page; tag 0 (a page the row does not have) always passes.
TPageCheckResult CheckTaskPage(TTaskEditor &editor, TPageCheckSwitches &switches, TSQLiteConnection *cn,
                               const QString &page, int tag);
