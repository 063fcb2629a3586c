// The checks of the task editor's pages on a real catalogue: one row per
// check from a task that passes every page to the page, message and focus
// of its failure, the write-backs, and the look into a synchronisation's
// destination on real folders.
#include "catalogue/engine/RunSQLite.h"
#include "catalogue/stores/SavedConnections.h"
#include "foundation/diagnostics/BusyPanel.h"
#include "foundation/stored/QuotaText.h"
#include "support/BoxRecorder.h"
#include "support/DrivesFromTable.h"
#include "taskeditor/DestinationServers.h"
#include "taskeditor/PageChecks.h"
#include "taskeditor/StoragePlaces.h"
#include "taskeditor/TaskCatalogueFixture.h"
#include "taskeditor/TaskEditor.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <functional>

namespace {

using taskfixtures::kSmtpConnection;

// The tests start from goodTask, change something and send the task through check, which hands
// CheckTaskPage the switches in sw_ and the catalogue connection. Task and switches go in by
// reference because a check may write tidied values back into both, and the tests read them there
// afterwards.
class PageChecksTest : public taskfixtures::TaskCatalogueTest {
protected:
    void SetUp() override
    {
        // The base fixture comes up first here and goes down last in TearDown, so the drive table
        // lives within its lifetime.
        TaskCatalogueTest::SetUp();
        // The folder D in the test directory appears as the fixed drive D with the volume label
        // DATA, so a test can write D:\dest or use the label, as in <data>:\dest.
        drives_ = std::make_unique<DrivesFromTable>(dir_, QStringLiteral("D=@D|DATA|fixed"));
        // mkpath creates missing parents too, so D/src exists for the row that synchronises into
        // the folder around the source.
        QDir().mkpath(dir_.file(QStringLiteral("D/src/docs")));
        QDir().mkpath(dir_.file(QStringLiteral("D/dest")));
        // Both captions are quoted in messages: the first in the one about a missing schedule, the
        // second as the name of the empty sender field.
        sw_.ScheduleButtonCaption = QStringLiteral("Change...");
        sw_.SenderCaption = QStringLiteral("Sender");
    }
    void TearDown() override
    {
        // Puts back the looker that was in force when the fixture was built, so a test that swaps
        // it does not affect the next one.
        DestinationFolderLooker() = savedLooker_;
        drives_.reset();
        TaskCatalogueTest::TearDown();
    }

    // A new full ZIP task with one local source and destination that
    // passes every page.
    TTaskEditor goodTask() const
    {
        // The values give each page something valid to check: both commands, a schedule, a
        // subject, a sender and two recipient lists are filled. A row of the failure table can
        // then break one of them without another fault on the page failing first.
        TTaskEditor e;
        TTaskRecord &t = e.Task;
        t.name = QStringLiteral("Documents");
        t.BackupType = bkFull;
        t.DoArchive = akZip;
        t.SourceKind = ckLocal;
        t.Sources = {taskfixtures::localFolder(onD("src\\docs"))};
        t.StoragePaths = {StoragePlace(onD("dest"))};
        // Free of dots, because a ZIP task refuses a dotted template.
        t.TemplateNaming = QStringLiteral("Documents_%DATE%");
        // Both commands are switched on, so a failure row can break either while the other stays
        // valid.
        for (TExecuteCommand *c : {&t.ExecuteCommand_1, &t.ExecuteCommand_2}) {
            c->NeedExecute = true;
            c->CommandLine = QStringLiteral("/usr/bin/true");
        }
        t.IsScheduled = true;
        t.RaspisCode = taskfixtures::daily("08:00");
        t.EmailNotifyType = ntAlways;
        // The outer blanks here and in DetailedRecipients are on purpose: the test of the good
        // task expects them trimmed away.
        t.Subject = QStringLiteral(" Report ");
        // A saved connection is referred to by its number between @ and a semicolon, the form the
        // remote destinations below use too.
        t.EmailNotifyConnection = QStringLiteral("@%1;").arg(kSmtpConnection);
        t.isDetailedReport = true;
        t.DetailedRecipients = QStringLiteral(" a@example.org, b@example.org ");
        t.isShortReport = true;
        t.ShortRecipients = QStringLiteral("c@example.org");
        return e;
    }
    // Turns the task into a synchronisation into "dest" that deletes nothing.
    void makeSync(TTaskEditor &e) const
    {
        // A synchronisation has to be a plain copy, as archives are refused for it. sdKeep leaves
        // out the look into the destination that a deleting one makes, so no question comes up.
        // The folder goes into the editor's UpdatePath, not into the task's StoragePaths.
        e.Task.BackupType = bkSync;
        e.Task.DoArchive = akPlainCopy;
        e.Task.SyncRules.Delete = sdKeep;
        e.UpdatePath = StoragePlace(onD("dest"));
    }
    // Tag 1 runs the checks of the page, while tag 0 passes even a task that fails with 1.
    TPageCheckResult check(TTaskEditor &e, const QString &page, int tag = 1)
    {
        return CheckTaskPage(e, sw_, cn_.get(), page, tag);
    }

    // A path on the test drive D.
    static QString onD(const char *rel) { return QStringLiteral("D:\\") + QString::fromUtf8(rel); }

    // Held by pointer so that it can be made after the base set-up and dropped before the base
    // tear-down.
    std::unique_ptr<DrivesFromTable> drives_;
    TPageCheckSwitches sw_;
    // Initialised together with the fixture, before SetUp or a test can change the looker.
    TFolderLooker savedLooker_ = DestinationFolderLooker();
};

// One failure: change spoils the good task, the switches or both, and the other fields are what
// the check has to return. followUp has a default, so just the rows that lead on to a folder
// choice or a menu name it.
struct FailRow {
    const char *what;
    QString page;
    std::function<void(TTaskEditor &, TPageCheckSwitches &, const TestDir &)> change;
    QString message;     // the start of the message; empty: none shown
    TCheckFocus focus;
    TCheckFollowUp followUp = TCheckFollowUp::None;
};

// The failures in this table come back in the result and open no box, which leaves showing the
// message, setting the focus and starting the follow-up to the caller.
TEST_F(PageChecksTest, EveryCheckFailsOnItsPageWithItsMessageAndFocus)
{
    using F = TCheckFocus;
    // The rows capture this lambda by reference, which holds because it is declared before the
    // list and outlives it.
    const auto sync = [this](TTaskEditor &e) { makeSync(e); };
    const QList<FailRow> rows = {
        {"blank name", kPageTaskName, [](auto &e, auto &, auto &) { e.Task.name = QStringLiteral("  "); },
         QStringLiteral("[828]Поле \"[66]Наименование задания \" не заполнено."), F::Name},
        {"no backup type", kPageBackupType, [](auto &e, auto &, auto &) { e.Task.BackupType = 0; },
         QStringLiteral("[908]Пожалуйста, выберите значение: [914]"), F::None},
        {"copies without kind", kPageBackupType, [](auto &, auto &s, auto &) { s.CopyKindChosen = false; },
         QStringLiteral("[908]Пожалуйста, выберите значение: [969]"), F::None},
        {"no source", kPageSourceData, [](auto &e, auto &, auto &) { e.Task.Sources.clear(); },
         QStringLiteral("[118]"), F::SourceList},
        {"zip password", kPageArchive, [](auto &, auto &s, auto &) { s.ZipEncrypt = true; },
         QStringLiteral("[828]Поле \"[304]"), F::ZipPassword},
        {"no-compression types", kPageArchive,
         [](auto &e, auto &, auto &) { e.Task.ArchiveSettings.DoNotCompressTypes = QStringLiteral("*.zip;*.7z"); },
         QStringLiteral("[37]Строка \"*.zip;*.7z\""), F::DoNotCompress},
        {"7z password", kPageArchive, [](auto &e, auto &s, auto &) { e.Task.DoArchive = ak7z; s.SevenZipEncrypt = true; },
         QStringLiteral("[828]Поле \"[304]"), F::SevenZipPassword},
        {"sync: no folder", kPageStorages, [&](auto &e, auto &, auto &) { sync(e); e.UpdatePath.FullPath.clear(); },
         QStringLiteral("[828]Поле \"[297]"), F::UpdatePath, TCheckFollowUp::ChooseUpdatePath},
        {"sync: invalid folder", kPageStorages,
         [&](auto &e, auto &, auto &) { sync(e); e.UpdatePath.FullPath = QStringLiteral("D:\\a|b"); },
         QStringLiteral("[37]Строка \"D:\\a|b\""), F::UpdatePath, TCheckFollowUp::ChooseUpdatePath},
        {"sync: line break", kPageStorages,
         [&](auto &e, auto &, auto &) { sync(e); e.UpdatePath.FullPath = onD("de\nst"); },
         QStringLiteral("[906]"), F::UpdatePath},
        {"sync: archive", kPageStorages, [&](auto &e, auto &, auto &) { sync(e); e.Task.DoArchive = akZip; },
         QStringLiteral("Updating of archives is not supported."), F::UpdatePath},
        {"sync: template empty", kPageStorages,
         [&](auto &e, auto &, auto &) {
             // makeSync has to come first, as it turns the task into a synchronisation; the
             // replace rule is then set on top. Two blanks count as an empty template.
             sync(e);
             e.Task.SyncRules.ReplaceKind = srRenameByDate;
             e.Task.SyncRules.R_template = QStringLiteral("  ");
         },
         QStringLiteral("[828]Поле \"[739]"), F::SyncTemplate},
        {"sync: template without brackets", kPageStorages,
         [&](auto &e, auto &, auto &) {
             sync(e);
             e.Task.SyncRules.ReplaceKind = srRenameByDate;
             // Filled, but %DATE% is the placeholder style of TemplateNaming. Without square
             // brackets the sync template is refused, while [old] passes in the next test.
             e.Task.SyncRules.R_template = QStringLiteral("old_%DATE%");
         },
         QStringLiteral("[541]"), F::SyncTemplate},
        {"sync: into a source, other case", kPageStorages,
         [&](auto &e, auto &, auto &) { sync(e); e.UpdatePath.FullPath = onD("SRC\\Docs\\"); },
         QStringLiteral("[906]"), F::UpdatePath},
        {"sync: into a source by its volume label", kPageStorages,
         [&](auto &e, auto &, auto &) { sync(e); e.UpdatePath.FullPath = QStringLiteral("<data>:\\Src\\docs"); },
         QStringLiteral("[906]"), F::UpdatePath},
        {"sync: inside a source", kPageStorages,
         [&](auto &e, auto &, auto &) { sync(e); e.UpdatePath.FullPath = onD("src\\docs\\mirror"); },
         QStringLiteral("[906]"), F::UpdatePath},
        {"sync: around a source", kPageStorages,
         [&](auto &e, auto &, auto &) { sync(e); e.UpdatePath.FullPath = onD("src"); },
         QStringLiteral("[906]"), F::UpdatePath},
        {"copies: no destination", kPageStorages, [](auto &e, auto &, auto &) { e.Task.StoragePaths.clear(); },
         QStringLiteral("[379]"), F::StorageList, TCheckFollowUp::StorageKindsMenu},
        {"copies: invalid destination", kPageStorages,
         [](auto &e, auto &, auto &) { e.Task.StoragePaths << StoragePlace(QStringLiteral("D:\\a?b")); },
         QStringLiteral("[37]Строка \"D:\\a?b\""), F::StorageList},
        {"copies: line break", kPageStorages,
         [](auto &e, auto &, auto &) { e.Task.StoragePaths << StoragePlace(QStringLiteral("D:\\a\r\nb")); },
         QStringLiteral("[906]"), F::StorageList},
        {"copies: a source itself", kPageStorages,
         [](auto &e, auto &, auto &) { e.Task.StoragePaths << StoragePlace(onD("Src\\docs")); },
         QStringLiteral("[906]"), F::StorageList},
        {"template with a dot for ZIP", kPageStorages,
         [](auto &e, auto &, auto &) { e.Task.TemplateNaming = QStringLiteral("Docs.%DATE%"); },
         QStringLiteral("[37]Строка \"[386]"), F::TemplateNaming},
        {"template invalid", kPageStorages,
         [](auto &e, auto &, auto &) { e.Task.TemplateNaming = QStringLiteral("Docs:%DATE%"); },
         QStringLiteral("[37]Строка \"[386]"), F::TemplateNaming},
        {"template empty, plain copy", kPageStorages,
         [](auto &e, auto &, auto &) { e.Task.DoArchive = akPlainCopy; e.Task.TemplateNaming = QStringLiteral(" "); },
         QStringLiteral("[828]Поле \"[386]"), F::TemplateNaming},
        {"condition: file path", kPageCond,
         [](auto &e, auto &, auto &) { e.Task.Cond.FileObject = {true, 2, QStringLiteral(" ")}; },
         QStringLiteral("[828]Поле \"[425]"), F::CondPath},
        {"condition: folder path", kPageCond, [](auto &e, auto &, auto &) { e.Task.Cond.FileObject = {true, 1, {}}; },
         QStringLiteral("[828]Поле \"[405]"), F::CondPath},
        {"condition: host", kPageCond, [](auto &e, auto &, auto &) { e.Task.Cond.Host = {true, QStringLiteral(" ")}; },
         QStringLiteral("[828]Поле \"[451]"), F::CondHost},
        {"condition: program", kPageCond, [](auto &e, auto &, auto &) { e.Task.Cond.App = {true, {}}; },
         QStringLiteral("[474]"), F::CondApp},
        {"before: empty command", kPageExternalApp,
         [](auto &e, auto &, auto &) { e.Task.ExecuteCommand_1.CommandLine = QStringLiteral(" "); },
         QStringLiteral("[828]Поле \"[433]"), F::CommandLine1},
        {"before: hash", kPageExternalApp,
         [](auto &e, auto &, auto &) { e.Task.ExecuteCommand_1.CommandLine = QStringLiteral("run #1"); },
         QStringLiteral("[37]Строка \"run #1\" содержит недопустимый символ."), F::CommandLine1},
        {"before: shutdown is allowed, after: refused", kPageExternalApp,
         [](auto &e, auto &, auto &) {
             // Both commands shut the machine down, yet the focus on the second shows that the
             // first was let through. The match ignores case and outer blanks, and the message
             // quotes the trimmed text.
             e.Task.ExecuteCommand_1.CommandLine = QStringLiteral("shutdown -h");
             e.Task.ExecuteCommand_2.CommandLine = QStringLiteral(" ShutDown -r ");
         },
         QStringLiteral("[541]Введенное вами значение \"ShutDown -r\""), F::CommandLine2},
        {"after: no user", kPageExternalApp, [](auto &, auto &s, auto &) { s.RunAsOther2 = true; },
         QStringLiteral("[828]Поле \"[1232]"), F::User2},
        {"before: no password", kPageExternalApp,
         [](auto &e, auto &s, auto &) { s.RunAsOther1 = true; e.Task.ExecuteCommand_1.AccountUser = QStringLiteral("backup"); },
         QStringLiteral("[828]Поле \"[304]"), F::Password1},
        {"before: comma in user", kPageExternalApp,
         [](auto &e, auto &s, auto &) {
             // A password is given as well, because an empty one is refused too, as the row before
             // shows, and the comma has to be the only fault.
             s.RunAsOther1 = true;
             e.Task.ExecuteCommand_1.AccountUser = QStringLiteral("a,b");
             e.Task.ExecuteCommand_1.AccountPassword = QStringLiteral("pw");
         },
         QStringLiteral("[37]Строка \"a,b\""), F::User1},
        {"schedule empty", kPageSchedule, [](auto &e, auto &, auto &) { e.Task.RaspisCode = {}; },
         QStringLiteral("[594]Расписание не задано!<br>Укажите расписание, нажав кнопку \"Change...\"."), F::None},
        {"second schedule empty", kPageSchedule,
         [](auto &e, auto &, auto &) { e.Task.BackupType = bkIncremental; e.Task.IsScheduledSmall = true; },
         QStringLiteral("[594]"), F::None},
        {"notice: subject", kPageNotification, [](auto &e, auto &, auto &) { e.Task.Subject = QStringLiteral(" "); },
         QStringLiteral("[828]Поле \"[703]"), F::Subject},
        {"notice: no sender", kPageNotification, [](auto &e, auto &, auto &) { e.Task.EmailNotifyConnection.clear(); },
         QStringLiteral("[828]Поле \"Sender\""), F::SmtpList},
        {"notice: no recipients", kPageNotification,
         [](auto &e, auto &, auto &) { e.Task.isDetailedReport = e.Task.isShortReport = false; },
         QStringLiteral("[569]"), F::None},
        {"notice: detailed empty", kPageNotification,
         [](auto &e, auto &, auto &) { e.Task.DetailedRecipients = QStringLiteral("  "); },
         QStringLiteral("[828]Поле \"[635]"), F::DetailedRecipients},
        {"notice: detailed invalid", kPageNotification,
         [](auto &e, auto &, auto &) { e.Task.DetailedRecipients = QStringLiteral("a@example.org; nobody"); },
         QStringLiteral("[442]Неверно указана строка получателей: a@example.org; nobody<br>"), F::DetailedRecipients},
        {"notice: detailed to the maker's hyphenated domain", kPageNotification,
         [](auto &e, auto &, auto &) { e.Task.DetailedRecipients = QStringLiteral("x@Varnok-mail.org"); },
         QStringLiteral("[442]"), F::DetailedRecipients},
        {"notice: short to any maker address", kPageNotification,
         [](auto &e, auto &, auto &) { e.Task.ShortRecipients = QStringLiteral("x@varnokmail.org"); },
         QStringLiteral("[442]"), F::ShortRecipients},
        {"security: invalid extension", kPageSecurity,
         [](auto &e, auto &s, auto &) { s.ArchiveExtOn = true; e.Task.ArchiveExt = QStringLiteral("b*k"); },
         QStringLiteral("[37]Строка \"b*k\""), F::ArchiveExt},
    };
    // Each row gets its own task, switches and recorder, so the fault or write-back of one row
    // cannot reach the next.
    for (const FailRow &row : rows) {
        SCOPED_TRACE(row.what);
        TTaskEditor e = goodTask();
        // Filled by position: CopyKindChosen is on, the five other switches are off, and the
        // captions are those of SetUp. A member added or moved in the struct would shift these
        // values.
        sw_ = TPageCheckSwitches{true, false, false, false, false, false, QStringLiteral("Change..."), QStringLiteral("Sender")};
        row.change(e, sw_, dir_);
        BoxRecorder boxes;
        const TPageCheckResult r = check(e, row.page);
        EXPECT_FALSE(r.Passed);
        EXPECT_EQ(r.Page, row.page);
        // Comparing the start is enough to tell which field or rule is meant, without repeating
        // the full texts in the table.
        EXPECT_TRUE(r.Message.startsWith(row.message)) << r.Message.toStdString();
        EXPECT_EQ(r.Focus, row.focus);
        EXPECT_EQ(r.FollowUp, row.followUp);
        // In this table only failures of the notification page ask for the mail tab.
        EXPECT_EQ(r.MailTab, row.page == kPageNotification);
        EXPECT_TRUE(boxes.boxes.isEmpty());
        // The same editor is used again with its fault still in it, so the pass has to come from
        // tag 0.
        EXPECT_TRUE(check(e, row.page, 0).Passed) << "a page the row does not have passes";
    }
}

TEST_F(PageChecksTest, AGoodTaskPassesEveryPageAndTidiesWhatItWritesBack)
{
    TTaskEditor e = goodTask();
    // The first flag is on and the later ones are off. With no limit ticked the check does not
    // fail; DeleteOldBackups is switched off in the task, as the last expectation on this quota
    // shows.
    e.Task.QuotaFullBackups = PackQuotaFullBackups({true, 3, false, 0, false, 0, false, 0});
    BoxRecorder boxes;
    // One editor goes through the pages in turn, so what an early page writes back is what a later
    // page gets.
    for (const TTaskPage &p : TaskPages())
        EXPECT_TRUE(check(e, p.Name).Passed) << p.Name.toStdString();
    EXPECT_TRUE(boxes.boxes.isEmpty());
    EXPECT_EQ(e.Task.Subject, QStringLiteral("Report"));
    // Just the outer blanks go; the one after the comma stays.
    EXPECT_EQ(e.Task.DetailedRecipients, QStringLiteral("a@example.org, b@example.org"));
    EXPECT_FALSE(ParseQuotaFullBackups(e.Task.QuotaFullBackups).DeleteOldBackups) << "no limit ticked";

    // A dotted template is refused for ZIP only.
    e.Task.TemplateNaming = QStringLiteral("Docs.%DATE%");
    e.Task.DoArchive = ak7z;
    EXPECT_TRUE(check(e, kPageStorages).Passed);

    // The sync template is trimmed back; the protected extension cleaned.
    makeSync(e);
    e.Task.SyncRules.ReplaceKind = srRenameByDate;
    e.Task.SyncRules.R_template = QStringLiteral("  [old] ");
    EXPECT_TRUE(check(e, kPageStorages).Passed);
    EXPECT_EQ(e.Task.SyncRules.R_template, QStringLiteral("[old]"));

    // Dots, commas and blanks are taken out and the case is kept, so " .B,a k " becomes Bak. The
    // usual archive endings are not accepted as an extension of one's own: .ZIP, capitals
    // included, and 7z leave nothing.
    const QList<std::pair<QString, QString>> extensions = {
        {QStringLiteral(" .B,a k "), QStringLiteral("Bak")}, {QStringLiteral(".ZIP"), QString()}, {QStringLiteral("7z"), QString()}};
    for (const auto &[typed, kept] : extensions) {
        // Set again on each turn, because the check clears it when no extension is left, as the
        // last expectation confirms.
        sw_.ArchiveExtOn = true;
        e.Task.ArchiveExt = typed;
        EXPECT_TRUE(check(e, kPageSecurity).Passed);
        EXPECT_EQ(e.Task.ArchiveExt, kept);
        EXPECT_EQ(sw_.ArchiveExtOn, !kept.isEmpty()) << typed.toStdString();
    }
}

TEST_F(PageChecksTest, DuplicateNamesAskAndPassOnlyOnYes)
{
    // A task and a group are stored under one name, so a lookup that mixed up the two kinds would
    // find a duplicate where there is none.
    TTaskRecord other;
    other.name = QStringLiteral("Documents");
    other.BackupType = bkFull;
    const int otherId = save(other);
    TTaskRecord grp = taskfixtures::group();
    grp.name = QStringLiteral("Documents");
    save(grp);

    TTaskEditor e = goodTask();
    // The blanks show that names are compared after trimming; the question quotes the trimmed
    // name.
    e.Task.name = QStringLiteral(" Documents ");
    {
        BoxRecorder boxes({kBoxResultNo});
        const TPageCheckResult r = check(e, kPageTaskName);
        EXPECT_FALSE(r.Passed);
        // The user has already answered a question, so no message is returned and the caller just
        // gets the focus.
        EXPECT_TRUE(r.Message.isEmpty());
        EXPECT_EQ(r.Focus, TCheckFocus::Name);
        ASSERT_EQ(boxes.boxes.size(), 1);
        EXPECT_EQ(boxes.boxes[0].text,
                  QStringLiteral("[231]Задание с именем \"Documents\" уже существует!\r\n\r\n[85]Продолжить?"));
    }
    {
        // Yes lets the same duplicate through, after asking once.
        BoxRecorder boxes({kBoxResultYes});
        EXPECT_TRUE(check(e, kPageTaskName).Passed);
        EXPECT_EQ(boxes.boxes.size(), 1);
    }
    // The row itself, and rows of the other kind, are no duplicates.
    BoxRecorder none({kBoxResultNo});
    // The editor now stands for the stored row, whose own name must not count against it. The
    // recorder answers No, so a question asked by mistake would fail the check too.
    e.IsNew = false;
    e.task_id = otherId;
    EXPECT_TRUE(check(e, kPageTaskName).Passed);
    TTaskEditor g;
    g.TaskType_in = tkGroup;
    g.Task.TaskType = tkGroup;
    // The apostrophe makes this a different name from the stored one, so the lookup has to treat
    // it as plain text and find nothing.
    g.Task.name = QStringLiteral("Documents'");
    EXPECT_TRUE(check(g, kPageGroupName).Passed);
    EXPECT_TRUE(none.boxes.isEmpty());
    g.Task.name = QStringLiteral("Documents");
    EXPECT_FALSE(check(g, kPageGroupName).Passed);
    // This recorder has been listening since the unasked cases, so the single box belongs to the
    // last check.
    ASSERT_EQ(none.boxes.size(), 1);
    EXPECT_TRUE(none.boxes[0].text.startsWith(QStringLiteral("[310]Группа с именем \"Documents\"")));
}

// The synchronisation that deletes in its destination looks into the
// folder, on a real tree, whenever the folder is new or changed.
TEST_F(PageChecksTest, DeletingSyncAsksBeforeANonEmptyOrUnseenDestination)
{
    TTaskEditor e = goodTask();
    makeSync(e);
    e.Task.SyncRules.Delete = sdDelete;
    QDir().mkpath(dir_.file(QStringLiteral("D/full")));
    QFile f(dir_.file(QStringLiteral("D/full/kept.txt")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    f.close();

    // answer is what the recorder replies if a question comes up. The rows that expect none still
    // answer No, so an unexpected question would fail the check as well as the box count.
    struct Row {
        const char *what;
        const char *folder;
        int answer;
        bool asked, passed;
    };
    const QList<Row> rows = {
        {"empty", "dest", kBoxResultNo, false, true},
        {"missing", "missing", kBoxResultNo, false, true},
        {"not empty, No", "full", kBoxResultNo, true, false},
        {"not empty, Yes", "full", kBoxResultYes, true, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        e.UpdatePath.FullPath = onD(row.folder);
        BoxRecorder boxes({row.answer});
        const TPageCheckResult r = check(e, kPageStorages);
        EXPECT_EQ(r.Passed, row.passed);
        // ASSERT, because boxes[0] is read next and has to exist.
        ASSERT_EQ(boxes.boxes.size(), row.asked ? 1 : 0);
        if (row.asked) {
            EXPECT_TRUE(boxes.boxes[0].checkRequired);
            EXPECT_TRUE(boxes.boxes[0].text.startsWith(
                QStringLiteral("[1004]ВНИМАНИЕ! Конечная папка \"%1\"").arg(onD(row.folder))));
        }
        if (!row.passed) {
            EXPECT_EQ(r.Focus, TCheckFocus::UpdatePath);
        }
    }

    // An unchanged destination of a stored task is not looked into.
    e.IsNew = false;
    // The stored folder is written with the volume label and in capitals, yet it is the same as
    // D:\full and so counts as unchanged. The folder still holds kept.txt and the answer is No, so
    // the check can pass only by not asking.
    e.Loaded.UpdatePath = StoragePlace(QStringLiteral("<data>:\\FULL"));
    e.UpdatePath.FullPath = onD("full");
    {
        BoxRecorder boxes({kBoxResultNo});
        EXPECT_TRUE(check(e, kPageStorages).Passed);
        EXPECT_TRUE(boxes.boxes.isEmpty());
    }
    // A server that does not answer is no empty folder: the question names the error.
    const int stopped = AddConnection(cn_.get(), ckFTP,
                                      QStringLiteral("FTPAddress=127.0.0.1#FTPport=1#FTPlogin=web#Timeout=2"));
    e.Task.Sources = {taskfixtures::localFolder(onD("src\\docs"))};
    e.UpdatePath = StoragePlace(QStringLiteral("/backup"), ckFTP, QStringLiteral("@%1;").arg(stopped));
    BoxRecorder boxes({kBoxResultNo});
    EXPECT_FALSE(check(e, kPageStorages).Passed);
    ASSERT_EQ(boxes.boxes.size(), 1);
    // The error itself follows the colon and can vary, so the comparison ends there.
    EXPECT_TRUE(boxes.boxes[0].text.startsWith(QStringLiteral("[9860]Не удалось проверить, пуста ли конечная папка \"/backup\": ")))
        << boxes.boxes[0].text.toStdString();
    EXPECT_TRUE(boxes.boxes[0].checkRequired);
}

// The same look into folders of FTP, SFTP and WebDAV servers: an empty or
// missing folder passes, a full one asks with [1004], a server that does
// not answer asks naming the error; every question needs the tick.
TEST_F(PageChecksTest, DeletingSyncLooksIntoRemoteDestinations)
{
    DestinationServers &servers = DestinationServers::Shared();
    // Without its servers the test could not tell an empty folder from a failed connection, so a
    // start-up error ends it here.
    ASSERT_EQ(servers.error(), QString());
    servers.trustIn(dir_);
    TTaskEditor e = goodTask();
    makeSync(e);
    e.Task.SyncRules.Delete = sdDelete;

    struct Row {
        const char *what;
        int kind;
        const char *folder;
        bool stopped;
        const char *question; // the start of the question; none: passes unasked
    };
    QList<Row> rows;
    // Builds four rows for each of the three kinds, twelve in all. look/none is not created here
    // and serves as the missing folder. The stopped row names look/empty on purpose: if the folder
    // were reached it would pass unasked, so the question can come only from the failed
    // connection.
    for (const int kind : {ckFTP, ckSFTP, ckWebDAV}) {
        servers.makeFolder(kind, QStringLiteral("look/empty"));
        servers.makeFolder(kind, QStringLiteral("look/full"), {QStringLiteral("kept.txt")});
        rows << Row{"empty", kind, "look/empty", false, nullptr} << Row{"missing", kind, "look/none", false, nullptr}
             << Row{"not empty", kind, "look/full", false, "[1004]ВНИМАНИЕ! Конечная папка \"%1\" не пустая!"}
             << Row{"server stopped", kind, "look/empty", true, "[9860]Не удалось проверить, пуста ли конечная папка \"%1\": "};
    }
    for (const Row &row : rows) {
        SCOPED_TRACE(QStringLiteral("%1 on kind %2").arg(QLatin1String(row.what)).arg(row.kind).toStdString());
        // The form of the path depends on the kind of server, and the question has to quote this
        // same path.
        const QString path = servers.remotePath(row.kind, QString::fromUtf8(row.folder));
        // Each row saves a connection of its own; the stopped flag selects access to a server that
        // does not answer.
        const int id = AddConnection(cn_.get(), row.kind, servers.access(row.kind, row.stopped));
        e.UpdatePath = StoragePlace(path, row.kind, QStringLiteral("@%1;").arg(id));
        BoxRecorder boxes({kBoxResultNo});
        QStringList busy;
        // The handler notes the caption when the panel appears and "off" when it goes; the middle
        // callback stays empty. It refers to the local list busy, so it is removed straight after
        // the check, before a later line can leave the loop body.
        SetBusyPanelHandler({[&](bool, const QString &caption) { busy << caption.trimmed(); }, {}, [&] { busy << "off"; }});
        QElapsedTimer took;
        took.start();
        const TPageCheckResult r = check(e, kPageStorages);
        SetBusyPanelHandler({});
        // The limit of five seconds covers the stopped server too, so a failed connection may not
        // hold up the editor for long.
        EXPECT_LT(took.elapsed(), 5000);
        // The panel has to appear once and go once, also when the look ends in an error.
        EXPECT_EQ(busy, (QStringList{QStringLiteral("[80]Пожалуйста, подождите ..."), QStringLiteral("off")}));
        EXPECT_EQ(r.Passed, row.question == nullptr);
        if (!row.question) {
            EXPECT_TRUE(boxes.boxes.isEmpty()) << boxes.texts().join(QLatin1Char('|')).toStdString();
            continue;
        }
        ASSERT_EQ(boxes.boxes.size(), 1);
        const BoxRecorder::Box &box = boxes.boxes[0];
        EXPECT_TRUE(box.text.startsWith(QString::fromUtf8(row.question).arg(path))) << box.text.toStdString();
        EXPECT_TRUE(box.text.endsWith(QStringLiteral("[85]Продолжить?")));
        EXPECT_TRUE(box.checkRequired);
        // The question can carry the error of a connection made with a password, which must not
        // show up in the text.
        EXPECT_FALSE(box.text.contains(PyFtpServer::password())) << "no secret in the question";
        EXPECT_EQ(box.checkCaption, QStringLiteral("[929]Я понимаю риск и согласен с предупреждением"));
        EXPECT_EQ(r.Focus, TCheckFocus::UpdatePath);
        if (row.stopped) {
            // More than 20 characters have to follow the opening. The closing [85] question takes
            // up 15 of them, so an opening followed straight by that question would be too short.
            EXPECT_GT(box.text.size(), QString::fromUtf8(row.question).arg(path).size() + 20) << "the error is named";
        }
    }
}

} // namespace
