/*
 * Turns a flat array of entries, linked by parent index, into the rows, texts, colours and check
 * marks of a list view. A build clears the old nodes and makes the top ones; in the tree form,
 * deeper nodes come into being when their parent is expanded. Nodes refer to entries and to one
 * another by index, so node numbers last until the next build or clear. The column order and the
 * cell texts are chosen separately from the same mode string and have to agree.
 */
#include "scan/FilesListTree.h"

#include "foundation/files/PathChain.h"
#include "foundation/text/LDateTime.h"
#include "foundation/text/NumberUtils.h"
#include "foundation/text/TimeDifference.h"
#include "foundation/text/Translate.h"

#include <algorithm>
#include <numeric>

bool IsScanMode(const QString &mode) { return mode.startsWith(QLatin1String("Scan")); }
bool IsViewMode(const QString &mode) { return mode.startsWith(QLatin1String("View")); }
bool IsSyncMode(const QString &mode) { return mode.contains(QLatin1String("Sync")); }

QList<TFrameColumn> FrameColumns(const QString &mode, const QString &destDisplay)
{
    const QString bytes = QStringLiteral(" [") + Tr(QStringLiteral("[787]байт")) + QLatin1Char(']');
    const QString source = Tr(QStringLiteral("[791]Исходное расположение"));
    const QString created = Tr(QStringLiteral("[239]Создан"));
    const QString modified = Tr(QStringLiteral("[931]Изменен"));
    const QString size = Tr(QStringLiteral("[173]Размер")) + bytes;
    const QString rights = Tr(QStringLiteral("[369]Права доступа"));
    const QString error = Tr(QStringLiteral("[508]Текст ошибки"));
    // CellText chooses its text by position in these lists, so a column moved here must move there
    // too. The source stays at 0 and the error text at 6 in every mode.
    if (IsSyncMode(mode))
        return {{source, 350, 0}, {created, 150, 0}, {modified, 150, 0}, {size, 120, 1},
                {Tr(QStringLiteral("[141]В конечной папке")) + QStringLiteral(" \"") + destDisplay + QLatin1Char('"'), 350, 0},
                {rights, 100, 2}, {error, 800, 0}};
    if (mode == QLatin1String("ScanBackup"))
        return {{source, 400, 0}, {Tr(QStringLiteral("[706]Путь, который будет внутри рез.копии")), 400, 0}, {created, 150, 0},
                {modified, 150, 0}, {size, 120, 1}, {rights, 100, 2}, {error, 800, 0}};
    return {{source, 400, 0}, {created, 150, 0}, {modified, 150, 0}, {size, 110, 1}, {rights, 100, 2},
            {Tr(QStringLiteral("[430]Путь внутри резервной копии")), 400, 0}, {error, 800, 0}};
}

TFilesListCounts CountFilesList(const PMassSourceFiles &files)
{
    TFilesListCounts c;
    for (const TSourceFile &e : files) {
        if (!e.IsEndNode)
            continue;
        if (e.IsFile) {
            ++c.Files;
            c.TotalSize += e.Size;
            // A failed folder is left out of this count, though as an end node it still counts
            // below as new, modified or deleted.
            if (e.NeedAction > 0 && e.ResultAction == 2)
                ++c.Failed;
        }
        // The flag adds 0 or 1 to the counters below, which keeps NewDone, ModifiedDone and
        // DeletedDone at or below their totals.
        const bool done = e.ResultAction == 1;
        switch (e.NeedAction) {
        case 1: ++c.New; c.NewDone += done; break;
        case 2: ++c.Modified; c.ModifiedDone += done; break;
        case 3: ++c.Deleted; c.DeletedDone += done; break;
        default: break;
        }
    }
    return c;
}

QList<TStatusButton> StatusButtons(const QString &mode, const TFilesListCounts &c)
{
    QList<TStatusButton> out;
    // Empty when everything planned was done. With 3 of 5 done the hint is the caption followed by
    // 3 and 5 in brackets, while the button itself shows 3.
    auto doneHint = [](const QString &caption, qint64 done, qint64 total) {
        return done == total ? QString()
                             : caption + QStringLiteral(" (") + QString::number(done) + QLatin1Char(' ')
                                   + Tr(QStringLiteral("[158]из")) + QLatin1Char(' ') + QString::number(total) + QLatin1Char(')');
    };
    if (IsScanMode(mode)) {
        out << TStatusButton{QStringLiteral("new"), Tr(QStringLiteral("[142]Новые")), c.New, QString()}
            << TStatusButton{QStringLiteral("modified"), Tr(QStringLiteral("[238]Измененные")), c.Modified, QString()}
            << TStatusButton{QStringLiteral("deleted"), Tr(QStringLiteral("[668]Удаленные")), c.Deleted, QString()};
    } else {
        // Outside the sync modes these two buttons appear once at least one entry was added or
        // updated; a sync view shows them even at zero.
        if (IsSyncMode(mode) || c.NewDone + c.ModifiedDone >= 1) {
            const QString added = Tr(QStringLiteral("[92]Добавлено")), updated = Tr(QStringLiteral("[325]Обновлено"));
            out << TStatusButton{QStringLiteral("new"), added, c.NewDone, doneHint(added, c.NewDone, c.New)}
                << TStatusButton{QStringLiteral("modified"), updated, c.ModifiedDone, doneHint(updated, c.ModifiedDone, c.Modified)};
        }
        if (IsSyncMode(mode)) {
            const QString deleted = Tr(QStringLiteral("[328]Удалено"));
            out << TStatusButton{QStringLiteral("deleted"), deleted, c.DeletedDone, doneHint(deleted, c.DeletedDone, c.Deleted)};
        }
    }
    if (c.Failed > 0)
        out << TStatusButton{QStringLiteral("skipped"), Tr(QStringLiteral("[177]Пропущено")), c.Failed, QString()};
    return out;
}

// Appends a node for entry ix and returns its number. The append can move the whole vector, so a
// reference to a Node must not be held across this call.
int TFilesListTree::addNode(qint64 ix, int parent)
{
    TSourceFile &e = (*Files)[size_t(ix)];
    // The icon found is kept in the entry itself, so a rebuilt tree or filtered list does not look
    // it up again. -1 marks an entry still without one.
    if (e.ImageIndex == -1 && IconLookup) {
        e.ImageIndex = IconLookup(e.IsFile ? 2 : 1, e.SourcePath, LocalSources);
        if (LocalSources && e.IsFile && IconOrder) {
            const QString lower = e.SourcePath.toLower();
            if (lower.endsWith(QLatin1String(".lnk")) || lower.endsWith(QLatin1String(".exe"))) {
                QString full;
                GetPathByChain(*Files, ix, 1, full, SourceSlesh);
                IconOrder(full, ix);
            }
        }
    }
    Node n;
    n.Ix = ix;
    n.Parent = parent;
    n.HasChildren = !e.IsEndNode;
    // A failed entry below the top cannot be checked; a top node can, whatever its result.
    n.Checkable = CheckSupport && (parent < 0 || e.ResultAction != 2);
    nodes_.push_back(std::move(n));
    return int(nodes_.size()) - 1;
}

void TFilesListTree::sortNodes(std::vector<int> &list) const
{
    // flatKeys_ is indexed by node number. That works because BuildFilesList adds one key right
    // after each node, from an empty start.
    if (flat_) {
        std::sort(list.begin(), list.end(), [this](int a, int b) {
            return flatKeys_[size_t(a)] < flatKeys_[size_t(b)];
        });
    } else {
        // The keys are lowered once per node instead of at each comparison. Sorting positions
        // rather than nodes keeps keys and list in step until the order is applied.
        std::vector<QString> keys(list.size());
        for (size_t i = 0; i < list.size(); ++i)
            keys[i] = entry(list[i]).SourcePath.toLower();
        std::vector<size_t> order(list.size());
        std::iota(order.begin(), order.end(), 0);
        std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            const bool fa = entry(list[a]).IsFile, fb = entry(list[b]).IsFile;
            // Folders come before files; names decide within each group.
            if (fa != fb)
                return !fa;
            return keys[a] < keys[b];
        });
        std::vector<int> sorted(list.size());
        for (size_t i = 0; i < order.size(); ++i)
            sorted[i] = list[order[i]];
        list = std::move(sorted);
    }
    // Row has to equal the position in the final order, so it is written after the sort in both
    // branches.
    for (size_t i = 0; i < list.size(); ++i)
        const_cast<Node &>(nodes_[size_t(list[i])]).Row = int(i);
}

// Makes all node numbers handed out earlier invalid. The child index goes too, since the list may
// have changed since it was built.
void TFilesListTree::Clear()
{
    nodes_.clear();
    top_.clear();
    flatKeys_.clear();
    flat_ = false;
    children_.Clear();
}

int TFilesListTree::BuildFilesTreeSD()
{
    Clear();
    for (qint64 i = 0; i < qint64(Files->size()); ++i)
        if ((*Files)[size_t(i)].Parent_ix == -1)
            top_.push_back(addNode(i, -1));
    sortNodes(top_);
    return int(top_.size());
}

// The cheap tests on the entry's own fields run first, so the path is put together for entries
// that pass them. The filters combine: an entry has to satisfy all those that are set.
int TFilesListTree::BuildFilesList(int statusFilter, int resultFilter, const QString &text, qint64 &count, qint64 &size)
{
    Clear();
    flat_ = true;
    count = 0;
    size = 0;
    QString path;
    for (qint64 i = 0; i < qint64(Files->size()); ++i) {
        const TSourceFile &e = (*Files)[size_t(i)];
        if (!e.IsEndNode || (resultFilter != 0 && e.ResultAction != resultFilter)
            || (statusFilter != 0 && e.NeedAction != statusFilter))
            continue;
        GetPathByChain(*Files, i, 1, path, SourceSlesh);
        QString lower = path.toLower();
        if (!text.isEmpty() && !lower.contains(text))
            continue;
        top_.push_back(addNode(i, -1));
        flatKeys_.push_back(std::move(lower));
        // An end-node folder is listed as a row but adds nothing to count or size.
        if (e.IsFile) {
            ++count;
            size += e.Size;
        }
    }
    sortNodes(top_);
    return int(top_.size());
}

// The Listed mark, not an empty Children list, tells whether the work was done, so a childless
// node is not searched again.
bool TFilesListTree::Expand(int node)
{
    if (!nodes_[size_t(node)].Listed)
        AttachChildren(node, MakeChildren(node));
    return !nodes_[size_t(node)].Children.empty();
}

// Leaves the node itself unchanged: the caller has to pass the result to AttachChildren. A second
// call before that would create the same children again under new numbers.
std::vector<int> TFilesListTree::MakeChildren(int node)
{
    // The index is built on first use, and again when it does not fit the list's present size.
    if (!children_.BuiltFor(Files->size()))
        children_.Build(*Files);
    std::vector<int> children;
    for (const qint64 ix : children_.Of(size_t(nodes_[size_t(node)].Ix)))
        children.push_back(addNode(ix, node));
    sortNodes(children);
    return children;
}

void TFilesListTree::AttachChildren(int node, std::vector<int> children)
{
    Node &n = nodes_[size_t(node)];
    n.Listed = true;
    n.Children = std::move(children);
    // A folder can turn out to be empty although addNode expected children; clearing the flag
    // tells the view that there is nothing to expand.
    if (n.Children.empty())
        n.HasChildren = false;
}

QString TFilesListTree::dateText(TDateTime d) const
{
    const TDateTime shifted = OffsetDateTime(-1, Sign, DeltaHour, d, DeltaMinute);
    return LDateToStr(true, shifted) + QLatin1Char(' ') + LTimeToStr(true, shifted);
}

QString TFilesListTree::CellText(int node, int column) const
{
    const qint64 ix = nodes_[size_t(node)].Ix;
    const TSourceFile &e = (*Files)[size_t(ix)];
    const bool fileNode = e.IsEndNode && e.IsFile;
    auto destPath = [&] {
        QString p;
        GetPathByChain(*Files, ix, 2, p, StorageSlesh);
        return p;
    };
    // A root whose text ends in the separator loses it: the prefix "D:\Copy\" with an empty path
    // shows as "D:\Copy".
    auto prefixed = [&] {
        QString p = StoragePref + destPath();
        if (e.Parent_ix == -1 && p.endsWith(StorageSlesh))
            p.chop(StorageSlesh.size());
        return p;
    };
    // For local sources the cell just marks that permissions are stored; otherwise it shows their
    // text.
    auto permissions = [&] {
        return LocalSources ? (e.Permissions.isEmpty() ? QString() : QStringLiteral("+")) : e.Permissions.str();
    };
    auto sizeText = [&] { return fileNode ? MyFormatFloat(QStringLiteral("###,###,###0 "), double(e.Size)) : QString(); };
    auto created = [&] { return fileNode ? dateText(e.CreationDate) : QString(); };
    auto modified = [&] { return fileNode ? dateText(e.ModifDate) : QString(); };
    if (column == 0) {
        // In the tree the parents supply the rest of the path; a flat row has no visible parent
        // and needs the full one.
        if (!flat_)
            return e.SourcePath;
        QString p;
        GetPathByChain(*Files, ix, 1, p, SourceSlesh);
        return p;
    }
    if (column == 6)
        return e.FailedReason;
    if (IsSyncMode(Mode)) {
        switch (column) {
        case 1: return created();
        case 2: return modified();
        case 3: return sizeText();
        case 4: return prefixed();
        case 5: return permissions();
        default: break;
        }
    } else if (Mode == QLatin1String("ScanBackup")) {
        switch (column) {
        // An entry to be deleted shows no path inside the copy.
        case 1: return e.NeedAction == 3 ? QString() : prefixed();
        case 2: return created();
        case 3: return modified();
        case 4: return sizeText();
        case 5: return permissions();
        default: break;
        }
    } else {
        switch (column) {
        case 1: return created();
        case 2: return modified();
        case 3: return sizeText();
        case 4: return permissions();
        // A root's DestPath holds "|" between its parts, turned into the storage separator on a
        // temporary copy because replace works in place.
        case 5: return e.Parent_ix == -1 ? QString(e.DestPath).replace(QLatin1Char('|'), StorageSlesh) : destPath();
        default: break;
        }
    }
    // Reached for column numbers outside 0 to 6.
    return QStringLiteral("none");
}

// Later tests override earlier ones: hidden, then the action needed, then failure. A hidden new
// file that failed gets kFailedColour.
int TFilesListTree::TextColour(int node) const
{
    const TSourceFile &e = entry(node);
    int colour = -1;
    if (e.Attr & 0x2)
        colour = kHiddenColour;
    switch (e.NeedAction) {
    case 1: colour = kNewColour; break;
    case 2: colour = kModifiedColour; break;
    case 3: colour = kDeletedColour; break;
    default: break;
    }
    if (e.ResultAction == 2)
        colour = kFailedColour;
    return colour;
}

// Keeps the rule that no checked node has a checked ancestor: a check on a folder stands for
// everything below it. Unchecking leaves the ancestors alone, as they cannot be checked then.
std::vector<int> TFilesListTree::SetChecked(int node, bool checked)
{
    std::vector<int> changed;
    auto set = [&](int n, bool value) {
        Node &x = nodes_[size_t(n)];
        // Nodes already in the wanted state are left out, so the caller gets back just those it
        // must redraw.
        if (x.Checked != value) {
            x.Checked = value;
            changed.push_back(n);
        }
    };
    set(node, checked);
    if (checked)
        for (int a = nodes_[size_t(node)].Parent; a >= 0; a = nodes_[size_t(a)].Parent)
            set(a, false);
    // An explicit stack walks the nodes made so far. Children made later start unchecked, so a
    // folder that was never expanded needs no work here.
    std::vector<int> stack(nodes_[size_t(node)].Children.begin(), nodes_[size_t(node)].Children.end());
    while (!stack.empty()) {
        const int n = stack.back();
        stack.pop_back();
        set(n, false);
        stack.insert(stack.end(), nodes_[size_t(n)].Children.begin(), nodes_[size_t(n)].Children.end());
    }
    return changed;
}

TFilesListMenu TFilesListTree::MenuFor(int node) const
{
    TFilesListMenu m;
    m.RestoreVisible = CheckSupport;
    if (node < 0)
        return m;
    m.Open = true;
    m.Separator = CheckSupport;
    if (entry(node).IsFile) {
        m.Notepad = true;
        m.Browse = true;
    } else {
        // A folder can be opened when the sources are local and check marks are off.
        m.Open = !CheckSupport && LocalSources;
    }
    return m;
}
