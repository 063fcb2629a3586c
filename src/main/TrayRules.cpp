/*
 * Decides from plain flags and a task id, where -1 means that no task runs, what a tray click and
 * the tray menu offer.
 */
#include "main/TrayRules.h"

#include <QSystemTrayIcon>

namespace {
std::function<bool()> &trayAvailability()
{
    static std::function<bool()> answer;
    return answer;
}
} // namespace

// The answer is asked for anew on each call, so a tray that appears or goes away later is noticed.
bool TrayAvailable() { return trayAvailability() ? trayAvailability()() : QSystemTrayIcon::isSystemTrayAvailable(); }

void SetTrayAvailability(std::function<bool()> answer) { trayAvailability() = std::move(answer); }

TrayClickStep TrayClickDecision(bool leftButton, bool loginOpen, bool clickBeingHandled)
{
    if (!leftButton)
        return TrayClickStep::Nothing;
    if (clickBeingHandled && !loginOpen)
        return TrayClickStep::Nothing;
    return TrayClickStep::ShowProgram;
}

bool TrayClickShowsAlert(bool alertShowing, int runningTaskId) { return !alertShowing && runningTaskId != -1; }

TTrayMenuEnabling TrayMenuEnabling(bool alertShowing, int runningTaskId)
{
    const bool runs = runningTaskId != -1;
    return {!alertShowing && runs, runs, runs};
}
