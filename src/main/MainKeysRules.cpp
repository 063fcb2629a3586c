/*
 * Picks the main window's command for a key press and the diagnostic switch's next value, by plain
 * comparison without stored state.
 */
#include "main/MainKeysRules.h"

MainKeyCommand MainWindowKeyCommand(int key, Qt::KeyboardModifiers modifiers)
{
    // Tested before the modifiers, so Shift+F1 gives Help too.
    if (key == Qt::Key_F1)
        return MainKeyCommand::Help;
    modifiers &= ~Qt::KeypadModifier;
    if (modifiers == Qt::AltModifier && key == Qt::Key_F3)
        return MainKeyCommand::SqlConsole;
    if (modifiers == Qt::ControlModifier && key == Qt::Key_I)
        return MainKeyCommand::Info;
    if (modifiers == Qt::ControlModifier && key == Qt::Key_U)
        return MainKeyCommand::ToggleDiagnosticMode;
    return MainKeyCommand::None;
}

TDiagnosticModeToggle ToggleDiagnosticMode(const QString &current)
{
    // An empty or unexpected value counts as off, so it turns to "1".
    if (current == QLatin1String("1"))
        return {QStringLiteral("0"), QStringLiteral("DiagnosticMode is OFF")};
    return {QStringLiteral("1"), QStringLiteral("DiagnosticMode is ON")};
}
