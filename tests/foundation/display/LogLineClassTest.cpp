// The classes and colours of log-view lines.
#include "foundation/display/LogLineClass.h"

#include <gtest/gtest.h>

// Checks how ClassifyLogLine sorts a log line into one class by the marks in its text and the name
// of the view showing it, and which colour LogLineRgb gives each class. Several lines carry marks
// of two classes to pin down which one wins.
TEST(LogLineClass, FirstMatchingClassWins)
{
    const QString serviceLog = QStringLiteral("memServiceLog");
    const QString taskLog = QStringLiteral("memLog");
    struct Case {
        const char *line;
        // A reference, so the two view names must be declared before the table and outlive it.
        const QString &view;
        LogLineClass expected;
    } cases[] = {
        {"[01.02.2026 10:00:00]  Error: disk full", taskLog, LogLineClass::Error},
        {"Copied: Errors", taskLog, LogLineClass::Error},
        {"Error: x Info: y", taskLog, LogLineClass::Error},
        {"Warning: late Info: started", taskLog, LogLineClass::Information},
        {"RegMessage: done", taskLog, LogLineClass::Information},
        {"Finished: Warnings", taskLog, LogLineClass::Warning},
        {"<<< stopped", serviceLog, LogLineClass::Error},
        {"<<< stopped", taskLog, LogLineClass::Normal},
        {"[10:00] A, file.txt", taskLog, LogLineClass::Silver},
        {"[10:00] B, file.txt", taskLog, LogLineClass::Silver},
        {"[10:00] (case 3)", taskLog, LogLineClass::Grey},
        {"[10:00] A, [x] (case 3)", taskLog, LogLineClass::Grey},
        {"error: lower case", taskLog, LogLineClass::Normal},
        {"", taskLog, LogLineClass::Normal},
    };
    // Rank decides, not position: "Warning: late Info: started" is Information although the
    // warning comes first. "<<<" means Error in memServiceLog only; in memLog the same line is
    // Normal.
    for (const Case &c : cases)
        EXPECT_EQ(ClassifyLogLine(QString::fromLatin1(c.line), c.view), c.expected) << c.line;
}

TEST(LogLineClass, ColoursAreRgb)
{
    // Red is the high byte, as in 0xRRGGBB: the error colour is pure red, while 0x0000B4 is a blue
    // of 180.
    EXPECT_EQ(LogLineRgb(LogLineClass::Error), 0xFF0000u);
    EXPECT_EQ(LogLineRgb(LogLineClass::Information), 0x0000B4u);
    EXPECT_EQ(LogLineRgb(LogLineClass::Warning), 0x8C0199u);
    EXPECT_EQ(LogLineRgb(LogLineClass::Silver), 0xC0C0C0u);
    EXPECT_EQ(LogLineRgb(LogLineClass::Grey), 0x808080u);
    EXPECT_EQ(LogLineRgb(LogLineClass::Normal), 0u);
}
