// The main window's decisions without a window: the service panel by
// state, the close request by flags and remembered action, the quiet
// close, the layout ratio and the "-run=" ids of the command line.
#include "foundation/diagnostics/MessageBoxes.h"
#include "main/MainFormLogic.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

// Feeds plain values to the functions that decide for the main window and compares the results, so
// no window, service or box is needed. For a close request, CloseQueryStep picks the step from the
// flags, the remembered action and the link; CloseQueryOutcome then turns that step and the box's
// answer into what to do. The service tests follow the state number through the panel's look, the
// account shown and the actions due when the state changes. No test leaves state behind for
// another, so their order does not matter.
TEST(MainFormLogic, ServicePanelFollowsTheState)
{
    struct Case {
        int state, installed;
        bool change;
        const char *textStart;
        ServiceColour colour;
        ServiceImage image;
        int offset;
        bool start, stop, config;
    };
    // In states 1 to 4 the service is installed: stopped, starting, stopping, running. With -2 it
    // is not installed and with -1 the manager cannot be reached. The last two rows, -3 and 7,
    // must give change false and an otherwise blank look, so the caller can tell "leave the panel
    // alone" from a real look.
    const Case cases[] = {
        {1, 1, true, "ВНИМАНИЕ! Служба \"Svc\" не запущена.", ServiceColour::Red, ServiceImage::Stopped, 26, true, false, true},
        {2, 1, true, "Служба \"Svc\" запускается", ServiceColour::WindowText, ServiceImage::None, 2, false, false, true},
        {3, 1, true, "Служба \"Svc\" останавливается", ServiceColour::WindowText, ServiceImage::None, 2, false, false, true},
        {4, 1, true, "Служба \"Svc\" работает под учетной записью \"backup\"", ServiceColour::Green, ServiceImage::Running, 26,
         false, true, true},
        {-2, 0, true, "ВНИМАНИЕ! Служба \"Svc\" не установлена.", ServiceColour::Red, ServiceImage::NotInstalled, 26, false,
         false, false},
        {-1, -1, true, "ВНИМАНИЕ! Диспетчер служб недоступен, поэтому службой \"Svc\" нельзя управлять: no bus here",
         ServiceColour::Red, ServiceImage::NotInstalled, 26, false, false, false},
        {-3, 1, false, "", ServiceColour::WindowText, ServiceImage::None, 0, false, false, false},
        {7, 1, false, "", ServiceColour::WindowText, ServiceImage::None, 0, false, false, false},
    };
    for (const Case &c : cases) {
        const TServicePanelLook look =
            ServicePanelLook(c.state, c.installed, QStringLiteral("Svc"), QStringLiteral("backup"), QStringLiteral("no bus here"));
        // The state differs in each row, so it is enough to name the failing one.
        SCOPED_TRACE(c.state);
        EXPECT_EQ(look.change, c.change);
        // An empty string is contained in any text, so the rows without a text need the isEmpty
        // check; contains would pass on anything.
        if (*c.textStart)
            EXPECT_TRUE(look.text.contains(QString::fromUtf8(c.textStart))) << look.text.toStdString();
        else
            EXPECT_TRUE(look.text.isEmpty()) << look.text.toStdString();
        EXPECT_EQ(look.colour, c.colour);
        EXPECT_EQ(look.image, c.image);
        EXPECT_EQ(look.labelOffset, c.offset);
        EXPECT_EQ(look.startEnabled, c.start);
        EXPECT_EQ(look.stopEnabled, c.stop);
        EXPECT_EQ(look.configEnabled, c.config);
        // Label 4 has no column in the table: it is cleared in state 4 alone, when the text
        // already names the account.
        EXPECT_EQ(look.clearLabel4, c.state == 4);
        // Only an unreachable manager disables the commands with a reason.
        EXPECT_EQ(look.commandsReason, c.installed == -1 ? look.text : QString());
    }
}

TEST(MainFormLogic, AccountOfARunningServiceIsReadOncePerStart)
{
    // The counter tells a cached answer from a fresh read, which the returned text alone cannot
    // do.
    int reads = 0;
    QString shared = QStringLiteral("backup");
    const auto read = [&] {
        ++reads;
        return shared;
    };
    QString cache;
    // The cache is empty, so state 1 reads "backup" and keeps it. State 4 then gets the same text
    // while reads stays at 1.
    EXPECT_EQ(RunningServiceAccount(1, cache, read, QStringLiteral("LocalSystem")), QStringLiteral("backup"));
    EXPECT_EQ(RunningServiceAccount(4, cache, read, QStringLiteral("LocalSystem")), QStringLiteral("backup"));
    EXPECT_EQ(reads, 1);
    // A new start reads it again; an empty shared value shows the manager's account.
    shared.clear();
    // State 2 must drop the cached "backup"; otherwise the old account would outlive a restart
    // under another one. The reader now returns an empty text, so the last argument is shown
    // instead.
    EXPECT_EQ(RunningServiceAccount(2, cache, read, QStringLiteral("LocalSystem")), QStringLiteral("LocalSystem"));
    EXPECT_EQ(reads, 2);
}

TEST(MainFormLogic, ServiceStateTransitions)
{
    struct Case {
        int previous, state, installed;
        bool unreachable, openLink, clearMissed;
    };
    // The link opens on the step into 4, not while 4 lasts, so 4->4 does nothing. Any listed step
    // out of 4 clears the missed mark, even into -1 or -3, while 1->-2 never was running and
    // clears nothing.
    const Case cases[] = {
        {-1, 4, 1, false, true, false},  // running at the program's start
        {2, 4, 1, false, true, false},   // has just started
        {4, 4, 1, false, false, false},
        {4, 3, 1, false, false, true},   // leaves running
        {4, -1, -1, true, false, true},  // manager unreachable: a state, no error of the program
        {1, -2, 0, false, false, false}, // not installed
        {4, -3, 1, false, false, true},
    };
    for (const Case &c : cases) {
        const TServiceStateStep s = ServiceStateTransition(c.previous, c.state, c.installed);
        EXPECT_EQ(s.managerUnreachable, c.unreachable) << c.previous << "->" << c.state;
        EXPECT_EQ(s.openLink, c.openLink) << c.previous << "->" << c.state;
        EXPECT_EQ(s.clearMissedShown, c.clearMissed) << c.previous << "->" << c.state;
    }
}

TEST(MainFormLogic, CloseRequestTable)
{
    // With no flag set this stands for the window's own close box.
    TCloseFlags closeBox;
    TCloseFlags exitCommand;
    exitCommand.exitFromTray = true;
    struct Case {
        TCloseFlags flags;
        const char *remembered;
        bool linkOpen;
        CloseStep step;
    };
    // Each flag is set on top of exitFromTray, which by itself would ask with "0" or "2". The
    // Allow in those rows therefore shows that the added flag outweighs the question.
    const auto with = [](void (*set)(TCloseFlags &)) {
        TCloseFlags f;
        f.exitFromTray = true;
        set(f);
        return f;
    };
    // For the close box "0" means ask, and the link decides which question: AskRequest when open,
    // AskClose when closed. For the exit command "2" cannot mean the tray, since the user has
    // asked to leave, so it asks.
    const Case cases[] = {
        {closeBox, "0", true, CloseStep::AskRequest},
        {closeBox, "0", false, CloseStep::AskClose},
        {closeBox, "1", true, CloseStep::Allow},
        {closeBox, "2", true, CloseStep::ToTray},
        {closeBox, "5", false, CloseStep::Allow},   // any value but 0 closes
        {exitCommand, "1", true, CloseStep::Allow},
        {exitCommand, "2", true, CloseStep::AskExit}, // the tray's exit still asks
        {exitCommand, "0", false, CloseStep::AskExit},
        {with([](TCloseFlags &f) { f.queryEndSession = true; }), "2", true, CloseStep::Allow},
        {with([](TCloseFlags &f) { f.criticalError = true; }), "0", true, CloseStep::Allow},
        {with([](TCloseFlags &f) { f.quietClose = true; }), "0", true, CloseStep::Allow},
        {with([](TCloseFlags &f) { f.needClose = true; }), "0", true, CloseStep::Allow},
        {with([](TCloseFlags &f) { f.cleanedUp = true; }), "0", true, CloseStep::Allow},
    };
    // The steps are compared as int so that a failure prints plain numbers.
    for (const Case &c : cases)
        EXPECT_EQ(int(CloseQueryStep(c.flags, QString::fromLatin1(c.remembered), c.linkOpen)), int(c.step))
            << c.remembered << " link " << c.linkOpen << " exit " << c.flags.exitFromTray;
}

TEST(MainFormLogic, CloseAnswers)
{
    // Answering No must also drop exitFromTray. If it stayed set, the next click on the close box
    // with "2" remembered would give AskExit instead of ToTray.
    TCloseOutcome o = CloseQueryOutcome(CloseStep::AskExit, kBoxResultNo, false);
    EXPECT_FALSE(o.allow);
    EXPECT_TRUE(o.clearExitFromTray);
    EXPECT_TRUE(CloseQueryOutcome(CloseStep::AskExit, kBoxResultYes, false).allow);
    EXPECT_FALSE(CloseQueryOutcome(CloseStep::AskClose, kBoxResultCancel, false).allow);

    // The request form: the ticked answer is remembered, a cancel never is.
    o = CloseQueryOutcome(CloseStep::AskRequest, kRequestSecond, true);
    // Going to the tray refuses the close, as the window has to live on. The stored "2" is the
    // value that CloseQueryStep later maps to ToTray.
    EXPECT_TRUE(o.toTray);
    EXPECT_FALSE(o.allow);
    EXPECT_EQ(o.storeRemembered, QStringLiteral("2"));
    // Without the tick the program closes but storeRemembered stays empty, so nothing is there to
    // be saved.
    o = CloseQueryOutcome(CloseStep::AskRequest, kRequestFirst, false);
    EXPECT_TRUE(o.allow);
    EXPECT_TRUE(o.storeRemembered.isEmpty());
    // The tick is passed as true on purpose: the cancel has to win over it.
    o = CloseQueryOutcome(CloseStep::AskRequest, kRequestCancelled, true);
    EXPECT_FALSE(o.allow || o.toTray);
    EXPECT_TRUE(o.storeRemembered.isEmpty());

    // The line is compared whole, so the order of the fields and the 0/1 form of the flags are
    // fixed too.
    TCloseFlags f;
    f.exitFromTray = true;
    EXPECT_EQ(CloseQueryTraceLine(f, QStringLiteral("2")),
              QStringLiteral("FormCloseQuery: GV.IsCriticalError=0, IsQueryEndSession=0, CommandLineExiting=0, "
                             "ExitingFromTray=1, RememberedActionOnClose=2, NeedClose=0"));
}

TEST(MainFormLogic, QuietCloseAndMemoryTrim)
{
    // Both flags must be true and the number must be -1; each of the next three lines breaks one
    // of these conditions.
    EXPECT_TRUE(QuietCloseDue(true, true, -1));
    EXPECT_FALSE(QuietCloseDue(false, true, -1));
    EXPECT_FALSE(QuietCloseDue(true, false, -1));
    EXPECT_FALSE(QuietCloseDue(true, true, 12));
    // The limit is inclusive: 30 is still due and 31 is not. A number other than -1, here 3,
    // blocks it even at 0.
    EXPECT_TRUE(FreeMemoryDue(true, -1, 0));
    EXPECT_TRUE(FreeMemoryDue(true, -1, 30));
    EXPECT_FALSE(FreeMemoryDue(true, -1, 31));
    EXPECT_FALSE(FreeMemoryDue(true, 3, 0));
}

TEST(MainFormLogic, LayoutRatio)
{
    // The ratio is the first value divided by the second: 600/200 = 3.0, while 600/500 = 1.2 falls
    // below the minimum of 1.5. A height of 0 cannot be divided by, so the third argument comes
    // back.
    EXPECT_DOUBLE_EQ(CalcKoefPnlEmpty(600, 200, 1.8), 3.0);
    EXPECT_DOUBLE_EQ(CalcKoefPnlEmpty(600, 500, 1.8), 1.5);   // raised to the minimum
    EXPECT_DOUBLE_EQ(CalcKoefPnlEmpty(600, 0, 2.2), 2.2);     // no panel height: kept
    // Comma and point are both read as the decimal sign. Numbers that are too small, "1,2" and
    // "0", rise to 1.5, but text that is no finite number falls back to 1.8. "inf" needs its own
    // row because Qt's number parsing accepts it.
    const std::pair<const char *, double> stored[] = {
        {"", 1.8}, {"2,5", 2.5}, {"2.5", 2.5}, {"1,2", 1.5}, {"abc", 1.8}, {"0", 1.5}, {"inf", 1.8},
    };
    for (const auto &[text, k] : stored)
        EXPECT_DOUBLE_EQ(ReadKoefPnlEmpty(QString::fromLatin1(text)), k) << text;
}

TEST(MainFormLogic, RunIdsOfTheCommandLine)
{
    // Ids keep their order across several "-run=" arguments. A refused part does not spoil its
    // neighbours: 12 and 15 survive the "x" between them. 0 is no valid id and 99999999999 does
    // not fit an int.
    QStringList refused;
    EXPECT_EQ(CommandLineRunIds({QStringLiteral("-minimize"), QStringLiteral("-run=12;x;15"), QStringLiteral("-q"),
                                 QStringLiteral("-run=3;0;99999999999")},
                                &refused),
              (QList<int>{12, 15, 3}));
    EXPECT_EQ(refused, (QStringList{QStringLiteral("x"), QStringLiteral("0"), QStringLiteral("99999999999")}));
    // The list of refused parts may be left out.
    EXPECT_TRUE(CommandLineRunIds({QStringLiteral("-q")}).isEmpty());
}
