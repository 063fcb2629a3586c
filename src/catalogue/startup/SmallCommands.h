#pragma once
// Small commands of the data module around the task work: the information
// box, the version-history page, the SQL console's access prompt, the
// window place and the screen size.
#include <QRect>
#include <QString>
#include <optional>

// The text of the information box: memory in use, the program file's
// date, the shortcuts that exist and the catalogue's size.
QString ProgramInfoText();

// Asks for the console's access word in a password-style input box; true
// only when it was confirmed and is the configured word.
bool AskDebugSQLAccess();

// "MainForm_NormalState" of a window: its bounds at 96 dpi for a normal
// window, empty in any other state.
QString MainFormNormalStateText(const QRect &bounds, bool normalState, int dpi);

// A stored "MainForm_NormalState" read back at the window's dpi. Empty text:
// maximised. Each part that reads as a number is applied; width and height
// come from "width"/"height" when both are there, else from the older
// "right"/"bottom".
struct TWindowPlace {
    bool maximised = false;
    std::optional<int> left, top, width, height;
};
TWindowPlace ParseMainFormNormalState(const QString &text, int dpi);

// "W x H" of "screen" as stored.
QString ScreenResolutionText(int width, int height);
