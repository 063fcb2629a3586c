#pragma once
#include "foundation/stored/StoredTexts.h"

#include <QList>
#include <QString>
#include <vector>

// The nodes of one tree of the source chooser (local disks or a network
// path): one TSourceData record per node, the check marks and the listing
// of a folder into its children. Widget-free; the form shows it through a
// model and tests drive it directly.
//
// Check marks follow their own rule, not an automatic tri-state: checking a
// node unchecks all its descendants and turns each checked ancestor mixed;
// unchecking turns back to checked each mixed ancestor none of whose
// children is still checked or mixed; a mixed node cannot be toggled.
class TSourceTree {
public:
    enum class Check : quint8 { Unchecked, Checked, Mixed };
    static constexpr int kNoNode = -1; // also the parent of the top nodes

    void Clear();
    // Appends a child (kNoNode: a top node); returns its id.
    int AddNode(int parent, const TSourceData &data);
    int Count() const { return int(nodes_.size()); }
    const TSourceData &Data(int id) const { return nodes_[size_t(id)].data; }
    TSourceData &Data(int id) { return nodes_[size_t(id)].data; }
    int Parent(int id) const { return nodes_[size_t(id)].parent; }
    const QList<int> &Children(int id) const { return id == kNoNode ? top_ : nodes_[size_t(id)].children; }
    // The row of the node among its parent's children.
    int Row(int id) const { return nodes_[size_t(id)].row; }
    // Whether the node's folder was listed into its children.
    bool Listed(int id) const { return nodes_[size_t(id)].listed; }
    // Whether the node shows an expand button: its children once listed,
    // else its IsHasChildren flag.
    bool ShowsExpandButton(int id) const;
    // Renewed by Clear, unique among all trees of the program: work on
    // nodes of an earlier generation, or of another tree, is dropped.
    quint64 Generation() const { return generation_; }
    bool IsValid(int id, quint64 generation) const { return generation == generation_ && id >= 0 && id < Count(); }

    Check CheckOf(int id) const { return nodes_[size_t(id)].check; }
    // The user's click: false (nothing changed) on a mixed node.
    bool Toggle(int id);
    void SetChecked(int id, bool checked);
    int CheckedCount() const { return checkedCount_; }
    // Checked nodes whose parent is not checked, copies of their records, in tree order.
    TMassSourceData CheckedObjects() const;

    // Lists a folder (program path grammar) into the node's children,
    // folders always and files when withFiles, then sorts them. A folder
    // that cannot be read lists empty. Entries the host names but the
    // program's grammar cannot carry are skipped by the listing.
    void FillTree(int id, const QString &folder, bool withFiles);
    // FillTree in two steps, so that a model can announce the new rows
    // between them: the sorted records of a folder's entries, then their
    // nodes appended under id (which counts as listed from then on).
    static QList<TSourceData> ListObjects(const QString &folder, bool withFiles);
    void AddChildren(int id, const QList<TSourceData> &objects);
    // Folders before files, then names compared in lower case.
    void SortChildren(int id);
    // The child of parent whose name equals name without regard to case; kNoNode when none.
    int FindChild(int parent, const QString &name) const;
    // A new object record with an empty filter and its display text.
    static TSourceData NewObject(const QString &name, const QString &fullPath, quint8 objectType, bool isHidden);

private:
    static quint64 NewGeneration();
    struct Node {
        TSourceData data;
        int parent = kNoNode;
        int row = 0;
        bool listed = false;
        Check check = Check::Unchecked;
        QList<int> children;
    };
    void setCheck(Node &n, Check c);
    void uncheckDescendants(int id);
    void appendChecked(int id, TMassSourceData &out) const;

    std::vector<Node> nodes_;
    QList<int> top_;
    int checkedCount_ = 0;
    quint64 generation_ = NewGeneration();
};

// Why a chosen path cannot be stored as a source: a character that the
// stored texts or filters read as syntax (* ? < > | " or a line break).
// Empty when the path is fine.
QString SourcePathSyntaxProblem(const QString &path);
