// The critical-error display: the context and memo texts, the restart
// decision, the whole display with a stand-in report window, and the
// program password prompt and lock.
#include "support/CatalogueFixture.h"

#include "support/MessageSink.h"
#include "support/RecordedCalls.h"

#include "catalogue/startup/CriticalErrorReport.h"
#include "catalogue/startup/DataModule.h"
#include "catalogue/stores/Params.h"
#include "catalogue/startup/ProgramLock.h"
#include "foundation/diagnostics/BusyPanel.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/diagnostics/MessageBoxes.h"
#include "foundation/text/ErrorContext.h"
#include "foundation/text/Scramble.h"
#include "foundation/text/Translate.h"
#include "platform/WindowMessages.h"

#include <QObject>

namespace {

class CriticalErrorTest : public CatalogueTest {
protected:
    void SetUp() override
    {
        CatalogueTest::SetUp();
        CriticalError = {};
        LoadParams(cn_.get());
        // The recorder is a separate program and inherits these variables when it is started, so
        // they have to be set before a display can start it. The tests read the same calls.rec
        // file back.
        qputenv("VARNOK_RECORD_FILE", dir_.file(QStringLiteral("calls.rec")).toUtf8());
        qputenv("VARNOK_RECORD_ACTION", "record");
        // The second member stands in for ending the process: the code lands in exits_ and
        // ShowCriticalError returns to the test, which can then look at what happened.
        CriticalErrorStepsRef() = {RecordArgsProgram(), [this](int code) { exits_ << code; }};
        SetBusyPanelHandler({nullptr, nullptr, [this] { busyOff_ = true; }});
        SetMessageBoxHandler([this](const BoxRequest &r) {
            boxes_ << r;
            // Only a Login request uses up a queued answer. The warning shown between two tries
            // gets a plain OK, so it does not shift the answers meant for the next prompts.
            if (r.kind == BoxKind::Login && !logins_.isEmpty())
                return logins_.takeFirst();
            return BoxAnswer{kBoxResultOk};
        });
    }
    void TearDown() override
    {
        // The installed lambdas capture this fixture object, so they are removed before it is
        // destroyed; a call from a later test would otherwise run on a dead object.
        CriticalErrorStepsRef() = {};
        SetBusyPanelHandler({});
        SetMessageBoxHandler(nullptr);
        qunsetenv("VARNOK_RECORD_FILE");
        qunsetenv("VARNOK_RECORD_ACTION");
        // The display test points this at a window on its own stack, which is already gone when
        // TearDown runs.
        GV.MainForm_handle = nullptr;
        CriticalError = {};
        CatalogueTest::TearDown();
    }
    // ASSERT_EQ leaves only this helper when a parameter cannot be stored: the remaining pairs are
    // skipped, the test is marked failed, and the calling test still goes on.
    void setParams(const QList<QPair<QString, QString>> &params)
    {
        for (const auto &[name, value] : params) {
            QString error;
            SetParam(cn_.get(), name, value, true, error);
            ASSERT_EQ(error, QString());
        }
    }

    QList<int> exits_;
    bool busyOff_ = false;
    QList<BoxRequest> boxes_;
    // Answers for the coming Login prompts, taken from the front. Once it is empty, a prompt gets
    // OK with the other members of the answer at their defaults.
    QList<BoxAnswer> logins_;
};

} // namespace

TEST_F(CriticalErrorTest, TheHiddenTextCarriesTheContextButNoSecret)
{
    TCriticalErrorContext c;
    c.active = {QStringLiteral("TTaskForm"), QStringLiteral("Task"), QStringLiteral("QLineEdit"), QStringLiteral("edName")};
    c.focusedTaskName = QStringLiteral("Docs");
    // Type 0 comes out as "(group)" in the expected text; the display test passes 1 and gets
    // "(task)".
    c.focusedTaskType = 0;
    c.memoryUsed = QStringLiteral("MemoryUsed: 5 MB");
    // The installation facts arrive as one string and are split at the comma and blank, so this
    // one gives the three lines "VB 7.1", "Lang=en" and "OS=Linux".
    c.installation = QStringLiteral("VB 7.1, Lang=en, OS=Linux");
    // One parameter for each way a confidential value is stored: scrambled as a whole (p,
    // HTTPproxySettings), plain (a), and as one part of a list joined with # (SMTP). The first
    // three lose their whole value but keep their name. In SMTP only the password part becomes
    // ***, so login and port stay readable. The question q and Lang pass unchanged.
    const TMassParams params{{QStringLiteral("p"), EncryptLightQK(QStringLiteral("pw-secret"))},
                             {QStringLiteral("q"), QStringLiteral("pet?")},
                             {QStringLiteral("a"), QStringLiteral("answer-secret")},
                             {QStringLiteral("HTTPproxySettings"), EncryptLightQK(QStringLiteral("ProxyPwd=proxy-secret"))},
                             {QStringLiteral("SMTP"), QStringLiteral("SMTPlogin=me#SMTPpwd=smtp-secret#SMTPPort=25")},
                             {QStringLiteral("Lang"), QStringLiteral("en")}};
    const QString text = CriticalErrorHiddenText(QStringLiteral("RunSQLite: SELECT 1"), c, params);
    EXPECT_EQ(text, QStringLiteral("RunSQLite: SELECT 1, ActiveForm=\"TTaskForm\", Task,\r\n"
                                   "FocusedTask=\"Docs\" (group),\r\n"
                                   "ActiveControl=\"QLineEdit\", edName,\r\n"
                                   "MemoryUsed: 5 MB,\r\n"
                                   "VB 7.1\r\nLang=en\r\nOS=Linux\r\n"
                                   "\r\np=\r\nq=pet?\r\na=\r\nHTTPproxySettings=\r\n"
                                   "SMTP=SMTPlogin=me#SMTPpwd=***#SMTPPort=25\r\nLang=en"));
    for (const char *secret : {"pw-secret", "answer-secret", "proxy-secret", "smtp-secret"})
        EXPECT_FALSE(text.contains(QLatin1String(secret))) << secret;
    // The scrambled form must be absent too; checking the plain words alone would miss a value
    // copied over as it is stored.
    EXPECT_FALSE(text.contains(EncryptLightQK(QStringLiteral("pw-secret"))));

    // Nothing before: the first piece opens the text; no name: no kind.
    const QString bare = CriticalErrorHiddenText(QString(), TCriticalErrorContext{}, {});
    EXPECT_TRUE(bare.startsWith(QLatin1String("FocusedTask=\"\",\r\n"))) << bare.toStdString();
}

TEST_F(CriticalErrorTest, TheMemoListsTheFactsLineByLine)
{
    TCriticalErrorMemoFacts f;
    f.now = EncodeDateTime(2026, 12, 17, 9, 5, 7);
    // A zero character inside the message has to come out as the visible "#0", with the text after
    // it kept.
    f.message = QStringLiteral("bad") + QChar(u'\0') + QStringLiteral("byte");
    f.unreachableDisk = QStringLiteral("D:\\");
    f.appName = QStringLiteral("Varnok Backup");
    f.appVer = QStringLiteral("7.1");
    f.exeModified = EncodeDateTime(2026, 12, 1, 8, 0);
    f.exeSize = 1234;
    // The catalogue size is reported in units of 1024 bytes, so 2048 gives "Tid file size=2",
    // while the size of the executable stays in bytes.
    f.catalogueSize = 2048;
    f.os = QStringLiteral("Linux 6.1");
    f.langId = QStringLiteral("en");
    f.privileges = QStringLiteral("IsAdministrator=0: ()");
    f.decimalSeparator = QStringLiteral(".");
    f.shortDateFormat = QStringLiteral("dd.mm.yyyy");
    f.shortTimeFormat = QStringLiteral("hh:nn");
    const QStringList lines = CriticalErrorMemo(f).split(QStringLiteral("\r\n"));
    // Fatal on purpose, since the checks below index into the list. The ten lines are time,
    // message, unreachable disk, a blank line, application, system, privileges and three format
    // settings.
    ASSERT_EQ(lines.size(), 10) << lines.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(lines[0].contains(QLatin1String("  ")));
    EXPECT_EQ(lines[1], QStringLiteral("bad#0byte"));
    EXPECT_TRUE(lines[2].startsWith(QLatin1String("[1106]")) && lines[2].contains(QLatin1String("D:\\")));
    EXPECT_EQ(lines[3], QString());
    // The line is checked in two pieces, its start and its end, which leaves the modification time
    // between them unchecked.
    EXPECT_TRUE(lines[4].startsWith(QLatin1String("Application: Varnok Backup 7.1, modified exe: ")));
    EXPECT_TRUE(lines[4].contains(QLatin1String(", size exe: 1234 bytes, Tid file size=2"))) << lines[4].toStdString();
    EXPECT_EQ(lines[5], QStringLiteral("OS: Linux 6.1, LangID=en"));
    EXPECT_EQ(lines.mid(6), (QStringList{QStringLiteral("IsAdministrator=0: ()"), QStringLiteral("DecimalSeparator: ."),
                                         QStringLiteral("ShortDateFormat: dd.mm.yyyy"),
                                         QStringLiteral("ShortTimeFormat: hh:nn")}));
    // Without an unreachable disk and privileges those lines are left out.
    f.unreachableDisk.clear();
    f.privileges.clear();
    // Ten lines less the two optional ones; the blank line before the application facts stays.
    EXPECT_EQ(CriticalErrorMemo(f).split(QStringLiteral("\r\n")).size(), 8);
}

TEST_F(CriticalErrorTest, TheProgramRestartsOnlyWhenAskedAfterACompleteStartAndNotTwiceInAMinute)
{
    // The first row is the plain yes, and each of the next three changes one input to turn it into
    // a no. Running time counts only after an earlier restart: 10 ms is enough in the first row
    // and too short in the fourth. The last two rows fix the limit, where exactly kRecentRestartMs
    // is already long enough.
    const struct {
        bool checked, ready, restarted;
        qint64 runningMs;
        bool expected;
    } cases[] = {{true, true, false, 10, true},
                 {false, true, false, 10, false},
                 {true, false, false, 10, false},
                 {true, true, true, 10, false},                   // the error comes back at once
                 {true, true, true, kRecentRestartMs - 1, false},
                 {true, true, true, kRecentRestartMs, true}};     // a new error after a minute of work
    for (const auto &c : cases)
        EXPECT_EQ(ShouldRestartAfterCriticalError(c.checked, c.ready, c.restarted, c.runningMs), c.expected)
            << c.checked << c.ready << c.restarted << " " << c.runningMs;
}

TEST_F(CriticalErrorTest, TheReportAlwaysNamesTheErrorThatCausedIt)
{
    // The cause is picked in order: the message, then the context, then a fixed text. A message
    // made of blanks counts as none.
    EXPECT_EQ(CriticalErrorCause(QStringLiteral("boom"), QStringLiteral("ctx")), QStringLiteral("boom"));
    // Raised without a message: the context it was raised with.
    EXPECT_EQ(CriticalErrorCause(QStringLiteral(" "), QStringLiteral("ServiceStateTimer: error.")),
              QStringLiteral("ServiceStateTimer: error."));
    EXPECT_EQ(CriticalErrorCause(QString(), QString()), Tr(QStringLiteral("[10301]Текст ошибки не был записан")));
    // The comparison above puts Tr on its expected side, so it would also hold if the translation
    // came out empty; this line rules that out.
    EXPECT_FALSE(CriticalErrorCause(QString(), QString()).isEmpty());
}

TEST_F(CriticalErrorTest, TheDisplayCleansUpReportsRestartsOnceAndEnds)
{
    setParams({{"ShowErrorIfError", "0"}, {"ContactEmail", "me@example.com"},
               {"HTTPproxySettings", EncryptLightQK(QStringLiteral("IsProxy=1#ProxyServer=proxy"))}});
    CriticalError.ErrMessage = QStringLiteral("boom");
    MessageSink window;
    GV.MainForm_handle = &window;
    // An open transaction with a row in it imitates an error in the middle of a write. The display
    // has to roll it back, which the empty Tasks table shows afterwards.
    cn_->StartTransaction();
    cn_->ExecSQL(QStringLiteral("INSERT INTO Tasks(name) VALUES('uncommitted')"));

    QList<TErrorReportRequest> reports;
    bool restartBox = true;
    TDMHooks hooks;
    hooks.activeWindowFacts = [] { return TActiveWindowFacts{QStringLiteral("TMainFormSmt"), QStringLiteral("Main")}; };
    hooks.mainFormReady = [] { return true; };
    int cleanUps = 0;
    hooks.mainFormCleanUp = [&] { ++cleanUps; };
    // The report hook needs the TDM, but the TDM is built from the hooks, so the hook goes through
    // this pointer, which is set right after construction. The locals are captured by reference
    // and therefore serve the second TDM as well.
    TDM *current = nullptr;
    hooks.errorReport = [&](const TErrorReportRequest &r) {
        // The clean-up has run before the report is made.
        EXPECT_EQ(cleanUps, 1);
        reports << r;
        // A second error while the report is up shows nothing more.
        current->ShowCriticalError(QStringLiteral("Again"), QString(), 1);
        return restartBox;
    };
    TDM dm(hooks);
    current = &dm;
    dm.CurTask_inBSThread = 7;
    dm.ShowCriticalError(QStringLiteral("Main"), QStringLiteral("Docs"), 1);

    EXPECT_FALSE(cn_->InTransaction());
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Tasks")).toInt(), 0);
    EXPECT_TRUE(busyOff_);
    ASSERT_EQ(reports.size(), 1);
    EXPECT_FALSE(reports[0].show);
    EXPECT_EQ(reports[0].proxySettings, QStringLiteral("IsProxy=1#ProxyServer=proxy"));
    EXPECT_EQ(reports[0].runningTask, 7);
    EXPECT_EQ(reports[0].contactEmail, QStringLiteral("me@example.com"));
    EXPECT_TRUE(reports[0].caption.startsWith(QLatin1String("[502]")));
    EXPECT_TRUE(reports[0].memo.contains(QLatin1String("\r\nboom\r\n")));
    // This is only the initial state of the restart box. The hook's return value is what decides,
    // so the program is started below although this is false.
    EXPECT_FALSE(reports[0].restart); // "RestartProgramIfError" is off by default
    EXPECT_TRUE(reports[0].noRestartReason.isEmpty());
    EXPECT_TRUE(CriticalError.HiddenText.startsWith(QLatin1String("ActiveForm=\"TMainFormSmt\", Main,\r\nFocusedTask=\"Docs\" (task)")))
        << CriticalError.HiddenText.toStdString();
    // The restarted program runs as its own process, so the test waits for its record.
    EXPECT_EQ(WaitForRecordedCalls(dir_.file(QStringLiteral("calls.rec")), 1),
              QList<QStringList>{QStringList{QStringLiteral("-progrestarted")}});
    EXPECT_EQ(exits_, QList<int>{0});

    // Once shown, the display does not run again.
    dm.ShowCriticalError(QStringLiteral("Main"), QString(), 1);
    EXPECT_EQ(reports.size(), 1);
    EXPECT_EQ(exits_, QList<int>{0});

    // "1" shows the report; an unchecked restart box starts nothing. An error
    // raised without a message shows and traces its context.
    setParams({{"ShowErrorIfError", "1"}, {"RestartProgramIfError", "1"}});
    restartBox = false;
    window.received.clear();
    cleanUps = 0;
    // With the message empty, the cause falls back to HiddenText, which must then appear both in
    // the memo and in the trace.
    CriticalError.ErrMessage.clear();
    CriticalError.HiddenText = QStringLiteral("ServiceStateTimer: lost.");
    // A second TDM is used because the first refuses to display again, as just checked.
    TDM second(hooks);
    current = &second;
    second.ShowCriticalError(QStringLiteral("Main"), QString(), 1);
    ASSERT_EQ(reports.size(), 2);
    EXPECT_TRUE(reports[1].show);
    EXPECT_TRUE(reports[1].restart);
    EXPECT_TRUE(reports[1].memo.contains(QLatin1String("\r\nServiceStateTimer: lost.\r\n"))) << reports[1].memo.toStdString();
    EXPECT_TRUE(trace().contains(QStringLiteral("ShowCriticalError: error: ServiceStateTimer: lost."))) << trace().toStdString();
    // Still the single call from the first display: the unchecked box outweighs the setting that
    // had checked it in advance.
    EXPECT_EQ(ReadRecordedCalls(dir_.file(QStringLiteral("calls.rec"))).size(), 1);
    EXPECT_EQ(exits_, (QList<int>{0, 0}));
}

TEST_F(CriticalErrorTest, ThePasswordPromptGivesThreeTriesAndTakesTheControlAnswer)
{
    TDM dm;
    setParams({{"Lang", "en"}});
    EXPECT_TRUE(dm.TestSecurityToDB()); // no password
    EXPECT_TRUE(boxes_.isEmpty());

    setParams({{"p", EncryptLightQK(QStringLiteral("Secret"))}, {"q", "Pet?"}, {"a", "Rex"}});
    // Differs from the password only in the case of its first letter, so it also shows that the
    // password is compared exactly. The control answer is looser: " rex " is accepted for "Rex".
    const BoxAnswer wrong{kBoxResultOk, QStringLiteral("secret")};
    const BoxAnswer right{kBoxResultOk, QStringLiteral("Secret")};
    // The prompt itself judges the control answer through checkAnswer and reports success with
    // this flag, so no password text is needed.
    BoxAnswer byQuestion{kBoxResultOk};
    byQuestion.answeredQuestion = true;
    // The "three wrong" row queues a right answer in fourth place. It stays unused, which shows
    // that the third failure ends the prompting.
    const struct {
        const char *name;
        QList<BoxAnswer> answers;
        bool expected;
        int prompts;
    } cases[] = {
        {"right at once", {right}, true, 1},
        {"right on the third try", {wrong, wrong, right}, true, 3},
        {"three wrong", {wrong, wrong, wrong, right}, false, 3},
        {"cancel at once", {BoxAnswer{kBoxResultCancel}}, false, 1},
        {"control answer", {wrong, byQuestion}, true, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        boxes_.clear();
        logins_ = c.answers;
        EXPECT_EQ(dm.TestSecurityToDB(), c.expected);
        QList<BoxRequest> prompts, warnings;
        for (const BoxRequest &b : boxes_)
            (b.kind == BoxKind::Login ? prompts : warnings) << b;
        ASSERT_EQ(prompts.size(), c.prompts);
        EXPECT_EQ(prompts[0].caption, GV.AppNameVer);
        EXPECT_EQ(prompts[0].question, QStringLiteral("Pet?"));
        // Calling an empty std::function throws, so the test stops here if no check was handed
        // over.
        ASSERT_TRUE(prompts[0].checkAnswer);
        EXPECT_TRUE(prompts[0].checkAnswer(QStringLiteral(" rex ")));
        EXPECT_FALSE(prompts[0].checkAnswer(QStringLiteral("Max")));
        for (const BoxRequest &w : warnings)
            EXPECT_EQ(w.text, QStringLiteral("[572]Пароль введен неверно."));
    }
    // Without a question the prompt offers no reminder.
    setParams({{"q", ""}});
    boxes_.clear();
    logins_ = {right};
    EXPECT_TRUE(dm.TestSecurityToDB());
    EXPECT_EQ(boxes_[0].question, QString());
}

TEST_F(CriticalErrorTest, TheLockFallsOnlyWhenGoingToTheTrayWithAPasswordAndTheSetting)
{
    TDM dm;
    // The first row meets all three conditions and is the only one that does not pass. Each other
    // row drops one of them: the setting, the action or the password.
    const struct {
        const char *password, *lockSetting;
        int action;
        bool expectedPassed;
    } cases[] = {{"x", "1", kLockActionToTray, false}, {"x", "0", kLockActionToTray, true},
                 {"x", "1", 2, true},                  {"", "1", kLockActionToTray, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.password) + c.lockSetting + std::to_string(c.action));
        // Rows share one catalogue file, so the memory is reloaded from it and a password stored
        // by an earlier row is deleted when the row has none.
        ClearParams();
        LoadParams(cn_.get());
        if (*c.password)
            setParams({{"p", EncryptLightQK(QLatin1String(c.password))}});
        else
            DelParam(cn_.get(), QStringLiteral("p"));
        setParams({{"LockOnMinimizeToTray", QLatin1String(c.lockSetting)}});
        // Starts as true because LockIfNeeded reports through this reference; a value that stays
        // true means that nothing was locked.
        bool passed = true;
        dm.LockIfNeeded(c.action, passed);
        EXPECT_EQ(passed, c.expectedPassed);
    }
}
