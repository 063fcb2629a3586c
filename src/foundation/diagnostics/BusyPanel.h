#pragma once
#include <QString>
#include <functional>

// The busy panel shown while long work runs on the main thread. Logic calls
// these; the windowed program installs the panel, tests install a recorder.
// Without a handler the calls do nothing.
struct BusyPanelHandler {
    std::function<void(bool animate, const QString &caption)> on;
    std::function<void(const QString &text)> footer;
    std::function<void()> off;
};
void SetBusyPanelHandler(BusyPanelHandler handler);

// Shows the panel; ignored while it is already shown, so an operation started
// inside another keeps the outer caption (use BusyPanelFooter for progress).
void BusyPanelOn(const QString &caption, bool animate = true);
void BusyPanelFooter(const QString &text);
void BusyPanelOff();
