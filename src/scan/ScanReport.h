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

// The reports of one scan or analysis call: the status text is kept for the
// caller, lines go to the window, service-mode texts to the progress callback.
struct TScanReporter {
    const TScanWindow *Wnd = nullptr;
    QString *StatusText = nullptr;
    const TScanProgress *Progress = nullptr;

    void send(int kind, int bold, const QString &text)
    {
        *StatusText = text;
        ShowScanMsg(Wnd, kind, bold, text);
    }
    void progress(const QString &text) const
    {
        if (Progress && *Progress)
            (*Progress)(text);
    }
};

// A parameter of the catalogue; the default when the parameters are not loaded.
QString ScanParam(const QString &name, const QString &defaultValue);
// A count as the reports write it ("###,###,###0").
QString ScanCountText(qint64 n);
// The text with its first letter in upper case.
QString UpperFirstLetter(QString s);
// A size in its own unit with two decimals, and above 0 also " (" + bytes + ")".
QString ScanSizeText(qint64 bytes);
