// The keys the main window takes first, and the diagnostic switch.
#include "main/MainKeysRules.h"

#include <gtest/gtest.h>

// Runs two tables through plain functions, with no window: a key with its modifiers gives a
// command, and the stored diagnostic switch gives its next value and the line to report.
TEST(MainKeysRules, KeyAndExactModifiersGiveTheCommand)
{
    // F1 works with or without Shift, but the others need their exact modifiers: Alt+F3 opens the
    // console and Alt+Shift+F3 does nothing. The keypad flag is ignored, because Qt may report it
    // although the user holds no further modifier key.
    const struct {
        int key;
        Qt::KeyboardModifiers modifiers;
        MainKeyCommand command;
    } cases[] = {
        {Qt::Key_F1, Qt::NoModifier, MainKeyCommand::Help},
        {Qt::Key_F1, Qt::ShiftModifier, MainKeyCommand::Help},
        {Qt::Key_F3, Qt::AltModifier, MainKeyCommand::SqlConsole},
        {Qt::Key_F3, Qt::NoModifier, MainKeyCommand::None},
        {Qt::Key_F3, Qt::ControlModifier, MainKeyCommand::None},
        {Qt::Key_F3, Qt::AltModifier | Qt::ShiftModifier, MainKeyCommand::None},
        {Qt::Key_I, Qt::ControlModifier, MainKeyCommand::Info},
        {Qt::Key_I, Qt::ControlModifier | Qt::KeypadModifier, MainKeyCommand::Info},
        {Qt::Key_I, Qt::ControlModifier | Qt::AltModifier, MainKeyCommand::None},
        {Qt::Key_I, Qt::AltModifier, MainKeyCommand::None},
        {Qt::Key_U, Qt::ControlModifier, MainKeyCommand::ToggleDiagnosticMode},
        {Qt::Key_U, Qt::ControlModifier | Qt::ShiftModifier, MainKeyCommand::None},
        {Qt::Key_U, Qt::MetaModifier, MainKeyCommand::None},
        {Qt::Key_U, Qt::NoModifier, MainKeyCommand::None},
        {Qt::Key_A, Qt::ControlModifier, MainKeyCommand::None},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MainWindowKeyCommand(c.key, c.modifiers), c.command) << c.key << " " << c.modifiers.toInt();
}

TEST(MainKeysRules, DiagnosticModeTogglesBetweenOneAndZero)
{
    // Only the exact text "1" counts as on. An empty or unknown value such as "yes" counts as off,
    // so the first toggle turns the mode on and stores a clean "1".
    const struct {
        const char *current, *next, *report;
    } cases[] = {
        {"1", "0", "DiagnosticMode is OFF"},
        {"0", "1", "DiagnosticMode is ON"},
        {"", "1", "DiagnosticMode is ON"},
        {"yes", "1", "DiagnosticMode is ON"},
    };
    for (const auto &c : cases) {
        const TDiagnosticModeToggle t = ToggleDiagnosticMode(QString::fromLatin1(c.current));
        EXPECT_EQ(t.value, QLatin1String(c.next)) << c.current;
        EXPECT_EQ(t.report, QLatin1String(c.report)) << c.current;
    }
}
