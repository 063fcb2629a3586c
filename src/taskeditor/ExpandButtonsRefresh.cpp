/*
 * Finds the collapsed folders of a tree, checks them on a worker and tells the window which of
 * them hold something. CollectWork copies node numbers and paths out of the tree, run goes through
 * that copy alone, and ApplyTo brings a posted result back into the tree.
 */
#include "taskeditor/ExpandButtonsRefresh.h"

#include "foundation/files/FolderOps.h"

#include <QCoreApplication>

TRefreshExpandButtonsThread::TRefreshExpandButtonsThread(QObject *window, bool withFiles, quint64 generation,
                                                         QList<Item> work)
    : withFiles(withFiles), FWnd(window), generation_(generation), work_(std::move(work))
{
}

QList<TRefreshExpandButtonsThread::Item> TRefreshExpandButtonsThread::CollectWork(
    const TSourceTree &tree, int node, const std::function<bool(int)> &isExpanded)
{
    QList<Item> work;
    std::function<void(int)> walk = [&](int parent) {
        for (int child : tree.Children(parent)) {
            if (isExpanded(child))
                walk(child);
            else if (tree.Data(child).ObjectType == otFolder)
                work.append({child, tree.Data(child).FullPath});
        }
    };
    walk(node);
    return work;
}

void TRefreshExpandButtonsThread::run()
{
    for (; current_ < work_.size(); ++current_) {
        const Item &item = work_[current_];
        if (stopped_)
            return;
        // Empty, refused and unreadable folders keep no expand button.
        if (IsFolderEmpty(item.path, withFiles, QString()) != 0)
            continue;
        // The lock covers both the null test and the post, so Stop cannot return between them and
        // leave this thread posting to a window already gone.
        const QMutexLocker lock(&windowLock_);
        if (!FWnd)
            return;
        QCoreApplication::postEvent(FWnd, new TExpandButtonsEvent(generation_, item.node));
    }
}

QList<TRefreshExpandButtonsThread::Item> TRefreshExpandButtonsThread::TakeRemaining()
{
    Stop();
    // current_ moves on only after an item is done: with five items and current_ at 2, items 2, 3
    // and 4 are handed over.
    return work_.mid(current_);
}

void TRefreshExpandButtonsThread::Stop()
{
    stopped_ = true;
    const QMutexLocker lock(&windowLock_);
    FWnd = nullptr;
}

bool TExpandButtonsEvent::ApplyTo(TSourceTree &tree) const
{
    if (!tree.IsValid(Node, Generation))
        return false;
    tree.Data(Node).IsHasChildren = true;
    return true;
}
