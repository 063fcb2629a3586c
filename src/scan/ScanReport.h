#pragma once
#include <QMetaObject>
#include <QObject>
#include <QThread>

#include "scan/LocalUtils.h"

// Sends one report to the window side of a scan or an analysis: on the
// window's thread, waiting until it has been shown (a synchronous window
// message); without a window object on the calling thread. Nothing happens
// without a window or without the handler.
template <class Fn>
void RunOnScanWindow(const TScanWindow *wnd, Fn fn)
{
    if (!wnd->Window || wnd->Window->thread() == QThread::currentThread())
        fn();
    else
        QMetaObject::invokeMethod(wnd->Window, fn, Qt::BlockingQueuedConnection);
}

inline void ShowScanMsg(const TScanWindow *wnd, int kind, int bold, const QString &text)
{
    if (wnd && wnd->ShowMsg)
        RunOnScanWindow(wnd, [&] { wnd->ShowMsg(kind, bold, text); });
}

inline void ShowScanProcess(const TScanWindow *wnd, int which)
{
    if (wnd && wnd->ShowProcess)
        RunOnScanWindow(wnd, [&] { wnd->ShowProcess(which); });
}
