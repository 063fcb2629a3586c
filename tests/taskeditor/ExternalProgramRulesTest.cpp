/*
 * Runs tables of inputs through two rule functions and compares the results field by field. The
 * first function turns the choices made in a program group into the states of its controls and
 * needs no disk. The second turns a chosen file into a command line, so its test first sets up two
 * mapped drives and writes real desktop entries for it to read. Each row is one call and carries
 * nothing over to the next.
 */
#include "support/DrivesFromTable.h"
#include "support/QtPrinters.h"
#include "support/TempDir.h"
#include "taskeditor/ExternalProgramRules.h"

#include <gtest/gtest.h>

TEST(ExternalProgramRules, TheRunBoxGovernsTheGroupAndTheWindowStaysHidden)
{
    // The first six columns are the input and the last six the expected states. The third row has
    // everything on; the row above it shows that waiting without a limit hides the seconds and
    // that the same user needs no account.
    const struct {
        bool before, execute, otherUser;
        int wait;
        bool pause, breakIfExitCode;
        bool group, account, waitSeconds, exitOption, exitValues, pauseSeconds;
    } cases[] = {
        // Nothing of a group without its run box, whatever was chosen inside.
        {true, false, true, pwWaitMax, true, true, false, false, false, false, false, false},
        {true, true, false, pwWaitEnd, false, false, true, false, false, true, false, false},
        {true, true, true, pwWaitMax, true, true, true, true, true, true, true, true},
        // Not waiting leaves no exit code to test.
        {true, true, false, pwNoWait, false, true, true, false, false, false, false, false},
        {true, true, false, pwNone, false, true, true, false, false, false, false, false},
        // The group after the task has no break options.
        {false, true, true, pwWaitMax, true, true, true, true, true, false, false, true},
    };
    for (const auto &c : cases) {
        // The braces fill the argument by position, so the input columns must be passed in exactly
        // this order; swapping two of the bools would still compile.
        const TProgramControlStates s = ProgramControlStates({c.before, c.execute, c.otherUser, c.wait, c.pause, c.breakIfExitCode});
        const auto where = ::testing::Message() << c.before << c.execute << c.otherUser << c.wait << c.pause << c.breakIfExitCode;
        EXPECT_EQ(s.Group, c.group) << where;
        EXPECT_EQ(s.Account, c.account) << where;
        EXPECT_EQ(s.WaitSecondsShown, c.waitSeconds) << where;
        EXPECT_EQ(s.ExitCodeOption, c.exitOption) << where;
        EXPECT_EQ(s.ExitCodeValues, c.exitValues) << where;
        EXPECT_EQ(s.PauseSeconds, c.pauseSeconds) << where;
        EXPECT_EQ(s.WindowState, QStringLiteral("HIDE")) << where;
        EXPECT_FALSE(s.WindowStateEnabled) << where;
    }
}

TEST(ExternalProgramRules, AChosenFileOrDesktopEntryBecomesTheCommandLine)
{
    TestDir dir;
    // D has the label TOOLS and E has an empty one, so the same request for a volume form can
    // succeed on one and fail on the other.
    DrivesFromTable drives(dir, QStringLiteral("D=@D|TOOLS|removable;E=@E||fixed"));
    const QString script = dir.write(QStringLiteral("D/bin/run.sh"), "#!/bin/sh\n");
    // The action group stands before the main group, so a reader that took the first Exec it met
    // would give /bin/false. The right Exec holds the script's host path, which must come back as
    // D:\bin\run.sh.
    dir.write(QStringLiteral("D/bin/Run.DESKTOP"),
              "[Desktop Action x]\nExec=/bin/false\n[Desktop Entry]\nName=Run\nExec=" + script.toUtf8()
                  + " --fast \"two words\"\n");
    dir.write(QStringLiteral("D/bin/bare.desktop"), "[Desktop Entry]\nExec=" + script.toUtf8() + "\n");
    dir.write(QStringLiteral("D/bin/empty.desktop"), "[Desktop Entry]\nName=Nothing\n");
    dir.write(QStringLiteral("E/tool"), "");

    const struct {
        const char *file;
        bool toVolume;
        // The program is put in quotes when arguments follow it, as for Run.DESKTOP, while
        // bare.desktop gives the plain path without quotes.
        const char *line;
        bool warned;
    } cases[] = {
        {"D:\\bin\\run.sh", false, "D:\\bin\\run.sh", false},
        {"D:\\bin\\run.sh", true, "<TOOLS>:\\bin\\run.sh", false},
        // An entry stands for its program with its arguments (the extension's case ignored).
        {"D:\\bin\\Run.DESKTOP", false, "\"D:\\bin\\run.sh\" --fast \"two words\"", false},
        {"D:\\bin\\Run.DESKTOP", true, "\"<TOOLS>:\\bin\\run.sh\" --fast \"two words\"", false},
        {"D:\\bin\\bare.desktop", false, "D:\\bin\\run.sh", false},
        // An entry naming no program is kept as chosen.
        {"D:\\bin\\empty.desktop", false, "D:\\bin\\empty.desktop", false},
        // A drive without a label gives no volume form: written anyway, with the warning.
        {"E:\\tool", true, "E:\\tool", true},
    };
    for (const auto &c : cases) {
        const TAppFileCommand out = AppFileCommandLine(QString::fromUtf8(c.file), c.toVolume);
        EXPECT_EQ(out.CommandLine, QString::fromUtf8(c.line)) << c.file << ' ' << c.toVolume;
        EXPECT_EQ(out.Warning, c.warned ? QStringLiteral("[996]Имя диска не задано.") : QString()) << c.file;
    }
}
