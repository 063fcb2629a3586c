#pragma once
// The keys the main window takes before its controls see them, decided
// without widgets: the key with its modifiers gives the command, and the
// diagnostic switch gives its next value and the words that report it.
#include <QString>
#include <QtCore/qnamespace.h>

enum class MainKeyCommand { None, Help, SqlConsole, Info, ToggleDiagnosticMode };

// F1 opens the help; Alt+F3, Ctrl+I and Ctrl+U only with exactly that one
// modifier (the keypad flag does not count).
MainKeyCommand MainWindowKeyCommand(int key, Qt::KeyboardModifiers modifiers);

// The next value of the parameter "DiagnosticMode" ("1" when it was not "1")
// and the information text that reports it.
struct TDiagnosticModeToggle {
    QString value;
    QString report;
};
TDiagnosticModeToggle ToggleDiagnosticMode(const QString &current);
