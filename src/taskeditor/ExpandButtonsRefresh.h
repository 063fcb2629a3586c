#pragma once
#include "taskeditor/SourceTree.h"

#include <QEvent>
#include <QList>
#include <QMutex>
#include <QThread>
#include <atomic>
#include <functional>

// Decides, off the main thread and at the lowest priority, which collapsed
// folders of a tree have children, so that a tree opens at once and still
// shows right expand buttons. The worker reads only its own copies of
// (node, path); each "has children" result is posted to the window as a
// TExpandButtonsEvent, and the window applies it to a node that still
// exists. Stop() ends the work before the next folder; nothing waits for it.
// Whoever starts it connects finished to deleteLater and keeps a QPointer.
class TRefreshExpandButtonsThread : public QThread {
public:
    struct Item {
        int node;
        QString path;
    };

    TRefreshExpandButtonsThread(QObject *window, bool withFiles, quint64 generation, QList<Item> work);

    bool withFiles;

    // Ends the work before the next folder and posts nothing more: once it
    // returns the window may go, while the worker finishes on its own.
    void Stop();
    // Stop, and the folders not yet decided (the one in progress among
    // them), for the refresh that takes over.
    QList<Item> TakeRemaining();
    quint64 Generation() const { return generation_; }

    // The collapsed folders under node: an expanded child is walked into,
    // a collapsed folder child is to be checked.
    static QList<Item> CollectWork(const TSourceTree &tree, int node, const std::function<bool(int)> &isExpanded);

protected:
    void run() override;

private:
    std::atomic<bool> stopped_{false};
    std::atomic<qsizetype> current_{0}; // the item in progress
    QMutex windowLock_; // guards FWnd between a post and Stop
    QObject *FWnd;
    quint64 generation_;
    QList<Item> work_;
};

// "This folder has children", posted by the refresh worker.
class TExpandButtonsEvent : public QEvent {
public:
    static constexpr QEvent::Type kType = QEvent::Type(1135);
    TExpandButtonsEvent(quint64 generation, int node) : QEvent(kType), Generation(generation), Node(node) {}
    quint64 Generation;
    int Node;

    // Sets the node's flag when it still belongs to the tree; false when it is gone.
    bool ApplyTo(TSourceTree &tree) const;
};
