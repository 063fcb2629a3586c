#pragma once
#include <QString>
#include <vector>

// System objects left out when a whole drive or share is backed up: a
// kind (1 folder, 2 file) and a name at the root.
struct TIntellectExcludedObject {
    int Kind;
    const char *Name;
};
const std::vector<TIntellectExcludedObject> &IntellectExcludedObjects();

// Appends to an excluded-objects list (items kind + ":" + name, joined by
// "|") the system objects present at root, when root is a drive root
// ("X:\", a volume-label root is taken to its drive) or a share root
// ("\\computer\share\"); any other root changes nothing. An item already
// in the list is not added again. Errors are swallowed.
void AddIntellectExcludedObjects(const QString &root, QString &list);
