#pragma once
#include <atomic>

#include "foundation/stored/FilesList.h"

// The passes over a remote scan's found entries once every worker has ended.

// Puts the entries in the order one worker finds them: the roots, then the
// entries of each folder in its listing order, folder after folder in that
// same order. Workers append concurrently, so the found order depends on
// their timing; this order makes the list and its hash independent of it.
void PutInFoundOrder(PMassSourceFiles &files);

// A parent all of whose children are marked 2 (ResultAction) is marked 2
// too, up to the roots.
void MarkEmptyParents(PMassSourceFiles &files);

// Removes every entry marked 2, moving the others down and renumbering their
// parents. False when cancelled first (nothing removed then).
bool DropMarkedEntries(PMassSourceFiles &files, std::atomic<bool> *cancel);

qint64 CountMarked(const PMassSourceFiles &files);
