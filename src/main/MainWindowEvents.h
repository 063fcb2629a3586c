#pragma once
// What the main window receives besides its controls' commands: the keys
// it takes first, the host's events (sleep and resume, volumes that come
// and go, a changed screen resolution), the messages of the clean-up, of a
// critical error and of the end of a locked disk's wait, and clicks on the
// service-log error panel.
#include <QObject>

#include "main/MainKeysRules.h"

class QScreen;
class TMainFormSmt;
namespace platform {
class MountWatch;
class SleepWatch;
} // namespace platform

// How often the volume watch looks for the folders of a drive table; tests shorten it.
struct MainWindowEventTimings {
    int mountCheckMs = 1000;
};
MainWindowEventTimings &MainWindowEventTimingSettings();

class TMainWindowEvents : public QObject {
    Q_OBJECT
public:
    // Registers the window's messages and starts taking its keys.
    explicit TMainWindowEvents(TMainFormSmt *window);
    // Starts following the host (from the window's Init); once.
    void Start();

    // The handlers, each as the window runs it.
    void RunKeyCommand(MainKeyCommand command);
    void WMPowerBroadCast(int event);
    void WMDeviceChange();
    void DpiChanged(int dpi);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void followScreen();

    TMainFormSmt *window_;
    platform::SleepWatch *sleep_ = nullptr;
    platform::MountWatch *mounts_ = nullptr;
    QScreen *screen_ = nullptr;
    int dpi_ = 0;
    bool started_ = false;
};
