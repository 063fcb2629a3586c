#pragma once
#include <QAbstractItemModel>
#include <QList>
#include <functional>
#include <memory>
#include <vector>

// The lists of the main window (task tree, backups, run log, planned runs)
// as item models without widgets. A model owns a tree of nodes and, beside
// the data, the state the lists' logic works on: the focused node, the
// selected nodes, expanded nodes and check boxes. A view is bound to it
// (BindTreeView in the ui library) and both sides keep each other current,
// so that the logic can be driven and tested without a window.

// One node. Models derive their node types from it and keep their record
// in the derived part.
struct TVTNode {
    enum CheckType { NoCheck, CheckBox, TriStateCheckBox };

    virtual ~TVTNode() = default;
    TVTNode *parent = nullptr;
    std::vector<std::unique_ptr<TVTNode>> children;
    CheckType checkType = NoCheck;
    Qt::CheckState checkState = Qt::Unchecked;
    bool expanded = false;
    bool selected = false;

    // The position among its siblings, from 0.
    int Index() const;
    int ChildCount() const { return int(children.size()); }
    TVTNode *Child(int i) const { return children[size_t(i)].get(); }
    bool IsChecked() const { return checkState == Qt::Checked; }

private:
    friend class TVTModel;
    // Where Index last found the node: checked first, so that walking a
    // long list costs no search per node. Moves and removals only make it
    // stale, and a stale one is found again by searching.
    mutable int rowHint_ = 0;
};

// Roles of the plain values that the views turn into pictures and fonts.
enum TVTRole {
    VTImageIndexRole = Qt::UserRole + 1, // int, -1 for none: index of the program's small pictures
    VTBoldRole,                          // bool
    VTTextColorRole,                     // quint32 0xRRGGBB; absent for the normal colour
    VTAnimationFrameRole,                // int: frame of the running-task animation, in place of a picture
};

// How a cell's text is drawn: bold, and a colour of its own (0xRRGGBB).
struct TCellLook {
    bool bold = false;
    bool coloured = false;
    quint32 rgb = 0;
};

inline constexpr quint32 kVTGreyRgb = 0x909090;
inline constexpr quint32 kVTRedRgb = 0xFF0000;
inline constexpr quint32 kVTMaroonRgb = 0x800000;

class TVTModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit TVTModel(int columnCount, QObject *parent = nullptr);
    ~TVTModel() override;

    // Nodes.
    TVTNode *Root() const { return root_.get(); }
    TVTNode *NodeOf(const QModelIndex &index) const;
    QModelIndex IndexOf(const TVTNode *node, int column = 0) const;
    int TopCount() const { return root_->ChildCount(); }
    TVTNode *Top(int i) const { return root_->Child(i); }
    // Depth-first order (a node before its children).
    TVTNode *GetFirst() const;
    TVTNode *GetNext(const TVTNode *node) const;
    TVTNode *GetLast() const; // the last top node (not its children)
    // Every node, depth first.
    void ForEach(const std::function<void(TVTNode *)> &fn) const;

    // Appends the node as the last child of parent (nullptr: top level).
    TVTNode *AddChild(TVTNode *parent, std::unique_ptr<TVTNode> node);
    // Moves the node to position index among the children of newParent
    // (nullptr: top level); index counts the siblings before the move.
    void MoveNode(TVTNode *node, TVTNode *newParent, int index);
    void DeleteNode(TVTNode *node);
    void Clear();
    // Building many nodes at once: between the two calls nodes are added
    // with AddChild without a notice per row; the views are reset at the end.
    void BeginUpdate();
    void EndUpdate();

    // Focus and selection, as the bound view shows them.
    TVTNode *FocusedNode() const { return focused_; }
    // Makes the node the focused one (nullptr: none); focusChanged follows
    // when it differs. With select it is also selected.
    void SetFocusedNode(TVTNode *node, bool select = false);
    void SetSelected(TVTNode *node, bool selected);
    void ClearSelection();
    void SelectAll();
    // Selected nodes depth first.
    QList<TVTNode *> SelectedNodes() const;
    int SelectedCount() const;

    // Expansion; a change made here is not one of the user's (expandedByUser
    // is left out).
    void SetExpanded(TVTNode *node, bool expanded);
    void ScrollIntoView(TVTNode *node);

    // Check boxes: sets the state and runs the model's check rule, as a
    // click on the box does.
    void SetCheckState(TVTNode *node, Qt::CheckState state);
    // Sets the state only (the rules use it on the nodes they change).
    void SetCheckStateQuiet(TVTNode *node, Qt::CheckState state);
    void SetCheckType(TVTNode *node, TVTNode::CheckType type);

    // Tree lines as SetTreeLinesIfNeeded decides them.
    bool TreeLines() const { return treeLines_; }
    int Indent() const { return indent_; }
    void SetTreeLines(bool lines, int indent);

    // The hint of a cell, given the width of its text and of its column
    // (pixels) and the screen's density.
    virtual QString Hint(const QModelIndex &index, int textWidth, int columnWidth, int dpi) const;
    // A double click on a row; a key pressed in the list (Qt key and modifiers).
    virtual void DblClick() {}
    virtual bool KeyDown(int /*key*/, Qt::KeyboardModifiers /*modifiers*/) { return false; }

    // Column titles (the views show them).
    void SetHeaders(const QStringList &headers);

    // The view's side (called by the binder).
    void ViewFocusChanged(TVTNode *node);
    void ViewSelectionChanged(const QList<TVTNode *> &selected);
    void ViewExpandedChanged(TVTNode *node, bool expanded);

    // QAbstractItemModel
    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role = Qt::EditRole) override;

    // Repaints one node (all columns).
    void RepaintNode(TVTNode *node);
    void RepaintAll();

signals:
    // The focused node changed (by the view or by the logic).
    void focusChanged();
    // The logic changed focus, selection or expansion: the view follows.
    void focusSetByModel();
    void selectionSetByModel();
    void expandSetByModel(const QModelIndex &index, bool expanded);
    void scrollRequested(const QModelIndex &index);
    // The user expanded or collapsed a node in the view.
    void expandedByUser(const QModelIndex &index, bool expanded);
    void treeLinesChanged();
    // The logic wants the view to have the keyboard focus.
    void focusViewRequested();

protected:
    // A cell's text, picture (-1 for none) and look; the running task's
    // animation frame (-1 for none) stands in place of its picture.
    virtual QString CellText(const TVTNode *node, int column) const = 0;
    virtual int CellImage(const TVTNode *node, int column) const = 0;
    virtual TCellLook CellLook(const TVTNode * /*node*/, int /*column*/) const { return {}; }
    virtual int CellAnimationFrame(const TVTNode * /*node*/, int /*column*/) const { return -1; }
    // Runs after a check box of the node changed by the user or SetCheckState.
    virtual void Checked(TVTNode * /*node*/) {}
    // Runs before a node is freed.
    virtual void FreeNode(TVTNode * /*node*/) {}
    // The check state as shown (tri-state nodes may show a mixed state).
    virtual Qt::CheckState ShownCheckState(const TVTNode *node) const { return node->checkState; }

    void NotifyFocusChanged();

private:
    void freeTree(TVTNode *node);
    void forgetState(const TVTNode *node);

    std::unique_ptr<TVTNode> root_;
    int columns_;
    QStringList headers_;
    TVTNode *focused_ = nullptr;
    bool treeLines_ = false;
    int indent_ = 5;
    int updating_ = 0;
    bool focusChangePending_ = false;
};
