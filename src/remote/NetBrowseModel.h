#pragma once
#include <QList>
#include <QString>
#include <memory>
#include <vector>

#include "foundation/stored/Records.h"
#include "foundation/stored/StoredTexts.h"

// The folder tree of the remote folder browser without widgets: nodes with
// their TSourceData, children listed on demand, the order, the check-box
// rules, the count, what the chooser returns and the decisions of OK.

enum class NetCheck { Unchecked, Checked, Mixed };

struct TNetBrowseNode {
    TSourceData Data;
    TNetBrowseNode *Parent = nullptr;
    std::vector<std::unique_ptr<TNetBrowseNode>> Children;
    NetCheck Check = NetCheck::Unchecked;
    bool Expanded = false;
    int Row = 0; // the node's place among its parent's children
};

// Types 1 and 3 behave as folders, 2 and 4 as files.
bool IsNetFolderType(int objectType);
// The order of siblings: links rank as their targets, folders before files,
// then the names compared in lower case.
bool NetBrowseLess(const TSourceData &a, const TSourceData &b);
// The parent's path with one "/" appended when missing, then the name.
QString NetBrowseChildPath(const QString &parentPath, const QString &name);
// A new folder's name must stay inside the focused folder: no "/", not "." or "..".
bool IsSafeNewFolderName(const QString &name);
// The warning for an unsafe new folder name, empty for a safe one.
QString NewFolderNameWarning(const QString &name);

class TNetBrowseModel {
public:
    // Removes every node.
    void Clear();
    TNetBrowseNode *Root() const { return root_.get(); }
    bool IsEmpty() const { return !root_; }

    // The root node for the first listed folder (replacing any tree).
    TNetBrowseNode *SetRoot(const QString &folder, quint8 rootType);
    // Whether expanding the node must list its folder first.
    static bool NeedsListing(const TNetBrowseNode *node);
    // Adds the listed entries under the node (only folders unless showFiles),
    // sorted; the node is expanded when it got children, otherwise it loses
    // its expand button (IsHasChildren false). Returns whether it got children.
    bool FillChildren(TNetBrowseNode *node, const QList<TNetRec> &entries, bool showFiles);
    // How many of the entries FillChildren adds.
    static int ShownCount(const QList<TNetRec> &entries, bool showFiles);
    // A folder made on the server, added under the node in its sorted place.
    TNetBrowseNode *AddFolder(TNetBrowseNode *parent, const QString &name);
    // The row AddFolder gives the folder.
    static int FolderRow(const TNetBrowseNode *parent, const QString &name);

    // The user's click on a check box: a mixed node cannot be toggled.
    // Returns whether anything changed.
    bool Toggle(TNetBrowseNode *node);
    // Checking unchecks all descendants and turns each checked ancestor
    // mixed; unchecking turns back to checked each mixed ancestor left
    // without checked or mixed children.
    void SetChecked(TNetBrowseNode *node, bool checked);

    int CheckedCount() const { return checked_; }
    // Every checked node whose parent is not checked, in tree order.
    QList<TSourceData> CheckedResults() const;

private:
    std::unique_ptr<TNetBrowseNode> root_;
    int checked_ = 0;
    void uncheckBelow(TNetBrowseNode *node);
};

// The counter under the tree: "[870]" with the count, plus "[897]" with the
// OK button's caption when something is checked (then shown in bold).
struct NetCountText {
    QString text;
    bool bold = false;
};
NetCountText NetBrowseCountText(int count, const QString &okCaption);

// The instruction above the tree for the opener's referrer (1 sources,
// 2 destination, 3 search folder, 12 exclusions).
QString NetBrowseTitle(int referrer, bool connectionEditable, bool checkBoxes, const QString &caption,
                       const QString &connectCaption, const QString &openerTitle);

// What OK does.
struct NetOkInput {
    bool checkBoxes = true;
    bool treeEmpty = true;
    int checkedCount = 0;
    bool singleSelectedFocused = false; // exactly one node selected, and it is the focused one
    bool hasFocusedNode = false;
    bool manualTicked = false;
    QString manualText; // already trimmed
};
enum class NetOkAction { Close, WarnCheckBoxes, WarnNothingChosen, Nothing };
struct NetOkOutcome {
    NetOkAction action = NetOkAction::Nothing;
    bool checkFocused = false; // check the focused node first
    bool tickManual = false;   // tick the manual-path box first
};
NetOkOutcome NetBrowseOk(const NetOkInput &in);
// The warning texts of OK.
QString NetOkWarning(NetOkAction action, const QString &okCaption);
