#pragma once
// Decisions of the tray icon and its menu, without widgets.
#include <functional>

// Whether the desktop shows a system tray now (it can go away while the
// program runs). Tests put in their own answer; an empty one puts the
// system's back.
bool TrayAvailable();
void SetTrayAvailability(std::function<bool()> answer);

// What a click on the tray icon does.
enum class TrayClickStep {
    Nothing,     // the right button (it opens the menu), or a click while one is handled
    ShowProgram, // show the program; then the progress alert when a task runs
};
// A click while a login window is open always goes through, so that the
// window comes to the front again.
TrayClickStep TrayClickDecision(bool leftButton, bool loginOpen, bool clickBeingHandled);

// After the program was shown: the progress alert shows at once, without
// closing by itself, when it is not showing and a task runs.
bool TrayClickShowsAlert(bool alertShowing, int runningTaskId);

// The tray menu's items as it opens.
struct TTrayMenuEnabling {
    bool showProcess = false; // only while the alert does not show it already
    bool cancel = false;
    bool pause = false;
};
TTrayMenuEnabling TrayMenuEnabling(bool alertShowing, int runningTaskId);
