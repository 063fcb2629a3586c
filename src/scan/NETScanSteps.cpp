#include "scan/NETScanSteps.h"

#include "scan/ChildIndex.h"

#include <algorithm>

// A parent all of whose children are marked 2 is marked 2 too, up to the
// roots. Children stand after their parents, so one backward pass sees every
// child before its parent.
void MarkEmptyParents(PMassSourceFiles &files)
{
    std::vector<qint64> children(files.size(), 0), failed(files.size(), 0);
    for (const TSourceFile &e : files)
        if (e.Parent_ix >= 0)
            ++children[size_t(e.Parent_ix)];
    for (qint64 i = qint64(files.size()) - 1; i >= 0; --i) {
        TSourceFile &e = files[size_t(i)];
        if (!e.IsEndNode && children[size_t(i)] > 0 && failed[size_t(i)] == children[size_t(i)])
            e.ResultAction = 2;
        if (e.ResultAction == 2 && e.Parent_ix >= 0)
            ++failed[size_t(e.Parent_ix)];
    }
}

// Removes every entry marked 2 in one pass, moving the others down and
// renumbering their parents. False when cancelled (nothing removed then).
bool DropMarkedEntries(PMassSourceFiles &files, std::atomic<bool> *cancel)
{
    std::vector<qint64> newIndex(files.size(), -1);
    qint64 kept = 0;
    for (size_t i = 0; i < files.size(); ++i)
        if (files[i].ResultAction != 2)
            newIndex[i] = kept++;
    if (cancel && cancel->load())
        return false;
    for (size_t i = 0; i < files.size(); ++i) {
        if (newIndex[i] < 0)
            continue;
        TSourceFile &e = files[i];
        if (e.Parent_ix >= 0)
            e.Parent_ix = newIndex[size_t(e.Parent_ix)];
        if (qint64(i) != newIndex[i])
            files[size_t(newIndex[i])] = std::move(e);
    }
    files.resize(size_t(kept));
    return true;
}

// Puts the entries in the order one worker finds them: the roots, then the
// entries of each folder in its listing order, folder after folder in that
// same order. Workers append concurrently, so the found order depends on
// their timing; this order makes the list and its hash independent of it.
void PutInFoundOrder(PMassSourceFiles &files)
{
    const size_t n = files.size();
    TChildIndex children;
    children.Build(files);
    std::vector<qint64> order;
    order.reserve(n);
    for (size_t i = 0; i < n; ++i)
        if (files[i].Parent_ix < 0)
            order.push_back(qint64(i));
    for (size_t p = 0; p < order.size(); ++p) {
        for (const qint64 child : children.Of(size_t(order[p])))
            order.push_back(child);
    }
    std::vector<qint64> newIndex(n, -1);
    for (size_t p = 0; p < order.size(); ++p)
        newIndex[size_t(order[p])] = qint64(p);
    PMassSourceFiles sorted;
    sorted.reserve(n);
    for (const qint64 old : order) {
        TSourceFile &e = files[size_t(old)];
        if (e.Parent_ix >= 0)
            e.Parent_ix = newIndex[size_t(e.Parent_ix)];
        sorted.push_back(std::move(e));
    }
    files = std::move(sorted);
}

qint64 CountMarked(const PMassSourceFiles &files)
{
    return std::count_if(files.cbegin(), files.cend(), [](const TSourceFile &e) { return e.ResultAction == 2; });
}

