#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "foundation/stored/FilesList.h"
#include "scan/ChildIndex.h"

// What the files-list frame shows of a files list, without widgets: the
// columns of its mode, the texts and colours of the cells, the tree of
// nodes (children listed only when a node is expanded) or the flat list
// that a status, result and text filter selects, the sorting, the check
// marks and the state of the context menu.

// The frame's modes: "ScanBackup", "ScanSync", "ViewBackup",
// "ViewBackupSummary", "ViewSync".
bool IsScanMode(const QString &mode);
bool IsViewMode(const QString &mode);
bool IsSyncMode(const QString &mode);

struct TFrameColumn {
    QString Caption;
    int Width = 0;      // at 96 DPI
    int Align = 0;      // 0 left, 1 right, 2 centre
};
// The seven columns of the mode; destDisplay is the destination as the Sync
// caption shows it.
QList<TFrameColumn> FrameColumns(const QString &mode, const QString &destDisplay);

// The text colours (0xRRGGBB) of an entry's status; -1 for the default.
constexpr int kHiddenColour = 0x777777;
constexpr int kNewColour = 0x006400;
constexpr int kModifiedColour = 0x800080;
constexpr int kDeletedColour = 0x008080;
constexpr int kFailedColour = 0xFF0000;

// Counts over the end nodes of a list for the status buttons.
struct TFilesListCounts {
    qint64 Files = 0, TotalSize = 0;
    qint64 New = 0, Modified = 0, Deleted = 0;
    qint64 NewDone = 0, ModifiedDone = 0, DeletedDone = 0;
    qint64 Failed = 0; // files with NeedAction > 0 and ResultAction 2
};
TFilesListCounts CountFilesList(const PMassSourceFiles &files);

// One status button the frame shows: "new", "modified", "deleted" or "skipped".
struct TStatusButton {
    QString Name;
    QString Caption; // the translated caption, without the count
    qint64 Count = 0;
    QString Hint;
};
QList<TStatusButton> StatusButtons(const QString &mode, const TFilesListCounts &c);

// The enabled and visible items of the context menu for the focused entry
// (-1 none).
struct TFilesListMenu {
    bool Open = false, Notepad = false, Browse = false, Separator = false;
    bool RestoreVisible = true;
};

class TFilesListTree {
public:
    struct Node {
        qint64 Ix = -1;         // the entry's index in the list
        int Parent = -1;        // node index, -1 at the top
        int Row = 0;            // position among its siblings
        bool HasChildren = false;
        bool Listed = false;    // its children have been made
        bool Checkable = false;
        bool Checked = false;
        std::vector<int> Children;
    };

    // The list shown and how: set before a build.
    PMassSourceFiles *Files = nullptr; // shared with the parent, not owned
    QString Mode;
    bool LocalSources = true;   // SourceSlesh is "\"
    QString SourceSlesh = QStringLiteral("\\");
    QString StorageSlesh = QStringLiteral("\\");
    QString StoragePref;
    int Sign = 0, DeltaHour = 0, DeltaMinute = 0;
    bool CheckSupport = false;
    // The icon of an entry (kind 2 file, 1 folder; its SourcePath; local), and
    // the order of a shell icon for a local shortcut or program (full path, index).
    std::function<int(int kind, const QString &path, bool local)> IconLookup;
    std::function<void(const QString &fullPath, qint64 ix)> IconOrder;

    // No nodes.
    void Clear();
    // The tree: one node per root, sorted. Returns the number of top nodes.
    int BuildFilesTreeSD();
    // The flat list of end nodes that pass the filters (0: no filter by
    // that field; text in lower case, empty: none), sorted. count and size
    // of the files in it.
    int BuildFilesList(int statusFilter, int resultFilter, const QString &text, qint64 &count, qint64 &size);
    // Makes the children of a node (once), sorted. False when it has none.
    bool Expand(int node);
    // The same in two steps, for views that announce the new rows in between:
    // the child nodes made (sorted) and then attached to the node.
    std::vector<int> MakeChildren(int node);
    void AttachChildren(int node, std::vector<int> children);
    bool Flat() const { return flat_; }

    const std::vector<int> &TopNodes() const { return top_; }
    const Node &At(int node) const { return nodes_[size_t(node)]; }
    int NodeCount() const { return int(nodes_.size()); }
    // The children of a node, or the top nodes for -1.
    const std::vector<int> &ChildrenOf(int node) const { return node < 0 ? top_ : nodes_[size_t(node)].Children; }

    QString CellText(int node, int column) const;
    // The text colour of a node (0xRRGGBB), -1 for the default.
    int TextColour(int node) const;

    // The user changed a node's check mark: the ancestors (when checked)
    // and the nodes below lose theirs. The nodes whose mark changed come back.
    std::vector<int> SetChecked(int node, bool checked);

    TFilesListMenu MenuFor(int node) const;

private:
    int addNode(qint64 ix, int parent);
    void sortNodes(std::vector<int> &nodes) const;
    QString dateText(TDateTime d) const;
    const TSourceFile &entry(int node) const { return (*Files)[size_t(nodes_[size_t(node)].Ix)]; }

    std::vector<Node> nodes_;
    std::vector<int> top_;
    bool flat_ = false;
    // Flat list: the lower-case full path of each top node, for sorting.
    std::vector<QString> flatKeys_;
    // The children of every entry (made at the first expansion), so that an
    // expansion costs the node's children, not the entries after it.
    TChildIndex children_;
};
