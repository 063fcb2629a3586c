#pragma once
#include <QList>
#include <QString>

#include "foundation/stored/StoredTexts.h"

// The task editor's list of source objects without its view: the objects,
// which of them are selected and which one has the focus. All objects of a
// task share one connection kind (the editor holds it).
class TSourceList {
public:
    struct TNode {
        TSourceData SD;
        bool Selected = false;
    };

    const QList<TNode> &Nodes() const { return nodes_; }
    int Count() const { return int(nodes_.size()); }
    bool IsEmpty() const { return nodes_.isEmpty(); }
    const TSourceData &At(int i) const { return nodes_.at(i).SD; }
    TMassSourceData Objects() const;
    // Replaces the list (loading a row): nothing selected, no focus.
    void SetObjects(const TMassSourceData &objects);

    int Focused() const { return focused_; }
    const TSourceData *FocusedObject() const { return focused_ >= 0 ? &nodes_.at(focused_).SD : nullptr; }
    // Focuses one node and makes it the only selected one (-1: none).
    void FocusOnly(int index);
    void SetSelected(int index, bool selected);
    void SelectAll();
    int SelectedCount() const;

    // The key two paths of one kind are compared by (ignoring case): a local
    // path with no trailing separator in drive form, a remote path as it is.
    static QString CompareKey(int kind, const QString &path);
    // Adds a copy of sd unless an object with the same key is there: that
    // one is focused and false comes back. The added node gets the focus.
    bool Add(const TSourceData &sd, int kind);
    // The focused node takes sd; there must be one (EAssertionFailed).
    void ReplaceFocused(const TSourceData &sd);
    // Changes one object in place (focus and selection stay).
    void Update(int index, const TSourceData &sd) { nodes_[index].SD = sd; }
    // Removes the selected nodes; true when any went.
    bool DeleteSelected();

    // Folders before files, then by path ignoring case; focus and
    // selection stay with their objects.
    void Sort();
    // Whether any object has a filter field set (the filter column shows).
    bool HasAnyFilter() const;

private:
    QList<TNode> nodes_;
    int focused_ = -1;
};

// Whether an edited source path differs from the one before: both trimmed,
// one trailing separator ("\" local, "/" remote) and the leading root
// marker removed, compared ignoring case.
bool GetPathChanged(bool remote, const QString &before, const QString &after);

// The fixed NTFS drives under local source paths, upper-case letters
// ";"-joined, each once.
QString FindShadowDisks(const TMassSourceData &objects);
