/*
 * Holds the remote tree as plain nodes and decides what the browser window shows and returns.
 * SetRoot starts a tree with one node, FillChildren hangs a listing under a node in sorted order,
 * and AddFolder later inserts a single folder by binary search, which works only while both use
 * the same order. The check-mark methods keep checked_ equal to the number of nodes in the Checked
 * state, so the count needs no walk. The free functions at the end turn that count and the
 * window's state into titles, warnings and the outcome of OK.
 */
#include "remote/NetBrowseModel.h"

#include <algorithm>

#include "foundation/stored/FilterDisplay.h"
#include "foundation/text/MessageFormat.h"
#include "foundation/text/Translate.h"

bool IsNetFolderType(int objectType)
{
    return objectType == otFolder || objectType == otFolderLink;
}

// Folds links onto the type of their target, since the raw types 1 to 4 would interleave folders
// and files. Other types keep their own number as rank.
static int NetBrowseRank(int objectType)
{
    if (objectType == otFolderLink)
        return otFolder;
    if (objectType == otFileLink)
        return otFile;
    return objectType;
}

bool NetBrowseLess(const TSourceData &a, const TSourceData &b)
{
    const int ra = NetBrowseRank(a.ObjectType);
    const int rb = NetBrowseRank(b.ObjectType);
    if (ra != rb)
        return ra < rb;
    // Names that differ only in case compare as equal: with "Docs" and "docs", FillChildren keeps
    // the order of the listing and FolderRow puts the newcomer last.
    return a.Name.toLower() < b.Name.toLower();
}

QString NetBrowseChildPath(const QString &parentPath, const QString &name)
{
    // The root "/" already ends in a slash, so "/" and "pub" give "/pub" and not "//pub"; "/pub"
    // and "a" give "/pub/a".
    return parentPath.endsWith(QLatin1Char('/')) ? parentPath + name : parentPath + QLatin1Char('/') + name;
}

bool IsSafeNewFolderName(const QString &name)
{
    return !name.contains(QLatin1Char('/')) && name != QLatin1String(".") && name != QLatin1String("..");
}

QString NewFolderNameWarning(const QString &name)
{
    if (IsSafeNewFolderName(name))
        return QString();
    return Tr(QStringLiteral("[9550]Имя папки не может содержать \"/\" или быть \".\" или \"..\"."));
}

// A node's record with an empty filter.
static TSourceData NetBrowseRecord(const QString &name, const QString &fullPath, quint8 type, bool hasChildren)
{
    TSourceData d;
    d.Name = name;
    d.FullPath = fullPath;
    d.ObjectType = type;
    d.IsHidden = false;
    d.FF_st = GetFF_st(QString(), QString(), QString(), QString(), QString());
    d.IsHasChildren = hasChildren;
    return d;
}

void TNetBrowseModel::Clear()
{
    root_.reset();
    checked_ = 0;
}

TNetBrowseNode *TNetBrowseModel::SetRoot(const QString &folder, quint8 rootType)
{
    Clear();
    root_ = std::make_unique<TNetBrowseNode>();
    root_->Data = NetBrowseRecord(folder, folder, rootType, true);
    return root_.get();
}

bool TNetBrowseModel::NeedsListing(const TNetBrowseNode *node)
{
    // A folder that was listed and found empty has lost IsHasChildren in FillChildren, so it is
    // not asked for again.
    return node && IsNetFolderType(node->Data.ObjectType) && node->Data.IsHasChildren && node->Children.empty();
}

int TNetBrowseModel::ShownCount(const QList<TNetRec> &entries, bool showFiles)
{
    if (showFiles)
        return int(entries.size());
    return int(std::count_if(entries.begin(), entries.end(),
                             [](const TNetRec &e) { return IsNetFolderType(e.ObjectType); }));
}

static void NetNumberRows(TNetBrowseNode *node)
{
    int row = 0;
    for (auto &c : node->Children)
        c->Row = row++;
}

bool TNetBrowseModel::FillChildren(TNetBrowseNode *node, const QList<TNetRec> &entries, bool showFiles)
{
    // The sort keys are made once per entry, not in every comparison.
    struct Keyed {
        int rank;
        QString lower;
        std::unique_ptr<TNetBrowseNode> node;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(size_t(entries.size()));
    // Copied into each child, so the empty filter is built once per call and not once per entry.
    const TSourceData blank = NetBrowseRecord(QString(), QString(), otFolder, false);
    for (const TNetRec &e : entries) {
        if (!showFiles && !IsNetFolderType(e.ObjectType))
            continue;
        auto child = std::make_unique<TNetBrowseNode>();
        child->Parent = node;
        child->Data = blank;
        child->Data.Name = e.Objectname;
        child->Data.FullPath = NetBrowseChildPath(node->Data.FullPath, e.Objectname);
        child->Data.ObjectType = e.ObjectType;
        // A folder is assumed to have children until its own listing shows otherwise; a file gets
        // no expand button.
        child->Data.IsHasChildren = IsNetFolderType(e.ObjectType);
        keyed.push_back({NetBrowseRank(e.ObjectType), e.Objectname.toLower(), std::move(child)});
    }
    // Files left out by showFiles count as nothing here: a folder that holds two files and no
    // folder loses its expand button.
    if (keyed.empty() && node->Children.empty()) {
        node->Data.IsHasChildren = false;
        return false;
    }
    // Must give the same order as NetBrowseLess, on which the binary search in FolderRow relies.
    // The sort is stable, so names equal in lower case stay as listed.
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed &a, const Keyed &b) {
        return a.rank != b.rank ? a.rank < b.rank : a.lower < b.lower;
    });
    node->Children.reserve(node->Children.size() + keyed.size());
    // Only the owning pointers move. The nodes stay where they are, so Parent links and node
    // addresses survive the growth of the vector.
    for (Keyed &k : keyed)
        node->Children.push_back(std::move(k.node));
    NetNumberRows(node);
    node->Expanded = true;
    return true;
}

int TNetBrowseModel::FolderRow(const TNetBrowseNode *parent, const QString &name)
{
    TSourceData d;
    d.Name = name;
    d.ObjectType = otFolder;
    // Finds the first child that sorts after the new folder. With folders "a" and "c" and a file
    // "b", a new folder "b" gets row 1, before "c". NetBrowseLess reads only the name and the
    // type, so nothing else of d is filled in.
    const auto it = std::upper_bound(parent->Children.begin(), parent->Children.end(), d,
                                     [](const TSourceData &v, const auto &c) { return NetBrowseLess(v, c->Data); });
    return int(it - parent->Children.begin());
}

TNetBrowseNode *TNetBrowseModel::AddFolder(TNetBrowseNode *parent, const QString &name)
{
    auto child = std::make_unique<TNetBrowseNode>();
    child->Parent = parent;
    child->Data = NetBrowseRecord(name, NetBrowseChildPath(parent->Data.FullPath, name), otFolder, false);
    TNetBrowseNode *added = child.get();
    const int row = FolderRow(parent, name);
    parent->Children.insert(parent->Children.begin() + row, std::move(child));
    NetNumberRows(parent);
    parent->Data.IsHasChildren = true;
    parent->Expanded = true;
    return added;
}

bool TNetBrowseModel::Toggle(TNetBrowseNode *node)
{
    if (!node || node->Check == NetCheck::Mixed)
        return false;
    SetChecked(node, node->Check == NetCheck::Unchecked);
    return true;
}

// Clears the marks of the descendants but not of the node itself, whose state the caller sets.
// Mixed nodes are not part of checked_, so clearing one leaves the count alone.
void TNetBrowseModel::uncheckBelow(TNetBrowseNode *node)
{
    // Iterative: trees of many thousands of nodes must not exhaust the stack.
    std::vector<TNetBrowseNode *> pending{node};
    while (!pending.empty()) {
        TNetBrowseNode *n = pending.back();
        pending.pop_back();
        for (auto &c : n->Children) {
            if (c->Check == NetCheck::Checked)
                --checked_;
            c->Check = NetCheck::Unchecked;
            pending.push_back(c.get());
        }
    }
}

static bool NetHasMarkedChild(const TNetBrowseNode *node)
{
    return std::any_of(node->Children.begin(), node->Children.end(),
                       [](const auto &c) { return c->Check != NetCheck::Unchecked; });
}

// Example: with only the root checked the count is 1. Checking its child makes it 2, then the root
// turns Mixed and it is 1 again. Unchecking that child gives 0, and the root, left without a
// marked child, becomes Checked, which brings the count back to 1.
void TNetBrowseModel::SetChecked(TNetBrowseNode *node, bool checked)
{
    if (checked) {
        if (node->Check != NetCheck::Checked)
            ++checked_;
        node->Check = NetCheck::Checked;
        uncheckBelow(node);
        for (TNetBrowseNode *a = node->Parent; a; a = a->Parent)
            if (a->Check == NetCheck::Checked) {
                a->Check = NetCheck::Mixed;
                --checked_;
            }
        return;
    }
    if (node->Check == NetCheck::Checked)
        --checked_;
    node->Check = NetCheck::Unchecked;
    for (TNetBrowseNode *a = node->Parent; a; a = a->Parent)
        if (a->Check == NetCheck::Mixed && !NetHasMarkedChild(a)) {
            a->Check = NetCheck::Checked;
            ++checked_;
        }
}

QList<TSourceData> TNetBrowseModel::CheckedResults() const
{
    QList<TSourceData> out;
    if (!root_)
        return out;
    std::vector<const TNetBrowseNode *> pending{root_.get()};
    while (!pending.empty()) {
        const TNetBrowseNode *n = pending.back();
        pending.pop_back();
        if (n->Check == NetCheck::Checked && !(n->Parent && n->Parent->Check == NetCheck::Checked))
            out.append(n->Data);
        // The stack hands back the last node pushed, so children go in backwards to come out in
        // row order, each node before its own children.
        for (auto it = n->Children.rbegin(); it != n->Children.rend(); ++it)
            pending.push_back(it->get());
    }
    return out;
}

NetCountText NetBrowseCountText(int count, const QString &okCaption)
{
    const QString base = Format(Tr(QStringLiteral("[870]Выбрано объектов: %d")), count);
    if (count == 0)
        return {base, false};
    return {base + QStringLiteral(". ") +
                Format(Tr(QStringLiteral("[897]Для подтверждения выбора нажмите \"%s\".")), okCaption),
            true};
}

QString NetBrowseTitle(int referrer, bool connectionEditable, bool checkBoxes, const QString &caption,
                       const QString &connectCaption, const QString &openerTitle)
{
    if (!connectionEditable)
        return openerTitle;
    const QString access =
        Format(Tr(QStringLiteral("[89]Укажите настройки для доступа к серверу %s и нажмите \"%s\".")), caption,
               connectCaption);
    // For these two the folder hint replaces the opener's title instead of extending it, and
    // checkBoxes has no effect.
    if (referrer == 2 || referrer == 3)
        return access + QLatin1Char(' ') + Tr(QStringLiteral("[372]Затем выберите папку."));
    if (referrer != 1 && referrer != 12)
        return openerTitle;
    QString title = (access + QLatin1Char(' ') + openerTitle).trimmed();
    if (checkBoxes) {
        const QString hint =
            referrer == 1
                ? Tr(QStringLiteral("[924]После успешного подключения будет прочитан список файлов на сервере. "
                                    "Отметьте папки и файлы, которые необходимо копировать...."))
                : Tr(QStringLiteral("[950]Отметьте галочками подпапки/файлы, которые необходимо исключить."));
        title = (title + QLatin1Char(' ') + hint).trimmed();
    }
    return title;
}

NetOkOutcome NetBrowseOk(const NetOkInput &in)
{
    NetOkOutcome out;
    if (in.checkBoxes) {
        int count = in.checkedCount;
        // A single focused selection stands in for a missing check mark: a count of 0 becomes 1
        // and the outcome is Close, with checkFocused telling the caller to mark the node.
        if (count == 0 && in.singleSelectedFocused) {
            out.checkFocused = true;
            count = 1;
        }
        if (count > 0)
            out.action = NetOkAction::Close;
        else
            out.action = in.treeEmpty ? NetOkAction::Nothing : NetOkAction::WarnCheckBoxes;
        return out;
    }
    bool ticked = in.manualTicked;
    // Typed text counts without its tick only while the tree is empty. Once there are nodes,
    // unticked text is ignored and the focused node decides.
    if (!ticked && !in.manualText.isEmpty() && in.treeEmpty) {
        ticked = true;
        out.tickManual = true;
    }
    // A ticked box without text warns even when a node has the focus.
    if (ticked && in.manualText.isEmpty())
        out.action = NetOkAction::WarnNothingChosen;
    else if (ticked || in.hasFocusedNode)
        out.action = NetOkAction::Close;
    else
        out.action = NetOkAction::WarnNothingChosen;
    return out;
}

QString NetOkWarning(NetOkAction action, const QString &okCaption)
{
    if (action == NetOkAction::WarnCheckBoxes)
        return Format(Tr(QStringLiteral("[916]Необходимо отметить галочками папки и файлы, затем нажать \"%s\"")),
                      okCaption);
    if (action == NetOkAction::WarnNothingChosen)
        return Tr(QStringLiteral("[958]Объект не выбран."));
    return QString();
}
