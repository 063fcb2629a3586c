/*
 * Keeps a tree as one flat vector in which a node's id is its index, so parent links, child lists
 * and the top list are plain numbers. Ids stay good until Clear, which empties the vector and
 * takes a new generation by which IsValid tells old ids apart. A folder is listed in two steps:
 * ListObjects builds sorted records, then AddChildren appends a node for each. Changes of check
 * marks go through setCheck, which keeps checkedCount_ in step, and CheckedObjects walks down from
 * the top nodes to collect the result.
 */
#include "taskeditor/SourceTree.h"

#include "foundation/files/PathText.h"
#include "foundation/stored/FilterDisplay.h"
#include "platform/FolderListing.h"

#include <algorithm>
#include <atomic>

namespace {

// Folders before files, then the lower-case names compared as UTF-16 texts.
template <class T>
bool sourceObjectOrder(const T &a, const T &b)
{
    // Kinds are ordered by their numeric values, so folders lead only while otFolder is below
    // otFile.
    if (a.type != b.type)
        return a.type < b.type;
    return QStringView(a.lower).compare(QStringView(b.lower)) < 0;
}

} // namespace

void TSourceTree::Clear()
{
    nodes_.clear();
    top_.clear();
    checkedCount_ = 0;
    generation_ = NewGeneration();
}

quint64 TSourceTree::NewGeneration()
{
    // One atomic counter serves all trees, so trees created on different threads still get
    // different numbers.
    static std::atomic<quint64> last{0};
    return ++last;
}

int TSourceTree::AddNode(int parent, const TSourceData &data)
{
    // Taken before the push, the count is the index the new node will get.
    const int id = Count();
    Node n;
    n.data = data;
    n.parent = parent;
    // This reference may point into nodes_, so it must be used up before push_back, which can move
    // the vector.
    QList<int> &siblings = parent == kNoNode ? top_ : nodes_[size_t(parent)].children;
    n.row = int(siblings.size());
    siblings.append(id);
    nodes_.push_back(std::move(n));
    return id;
}

bool TSourceTree::ShowsExpandButton(int id) const
{
    const Node &n = nodes_[size_t(id)];
    // AddNode alone does not set listed, so a node with hand-added children still follows its flag
    // here.
    return n.listed ? !n.children.isEmpty() : n.data.IsHasChildren;
}

void TSourceTree::setCheck(Node &n, Check c)
{
    // Only full checks count: Unchecked to Checked adds 1, Checked to Mixed gives 0 - 1 = -1, and
    // an unchanged state adds 0.
    checkedCount_ += (c == Check::Checked) - (n.check == Check::Checked);
    n.check = c;
}

void TSourceTree::uncheckDescendants(int id)
{
    for (int child : nodes_[size_t(id)].children) {
        if (nodes_[size_t(child)].check != Check::Unchecked) {
            setCheck(nodes_[size_t(child)], Check::Unchecked);
        }
        // Goes on below unchecked children too, since checking a node leaves its unchecked
        // ancestors unchecked and a mark can sit beneath them.
        uncheckDescendants(child);
    }
}

bool TSourceTree::Toggle(int id)
{
    const Check c = CheckOf(id);
    if (c == Check::Mixed)
        return false;
    SetChecked(id, c == Check::Unchecked);
    return true;
}

void TSourceTree::SetChecked(int id, bool checked)
{
    if (checked) {
        setCheck(nodes_[size_t(id)], Check::Checked);
        uncheckDescendants(id);
        // With A checked, checking its child B turns A mixed; the count goes 1, 2 and back to 1.
        // Ancestors that were unchecked or mixed stay as they are.
        for (int a = Parent(id); a != kNoNode; a = Parent(a))
            if (nodes_[size_t(a)].check == Check::Checked)
                setCheck(nodes_[size_t(a)], Check::Mixed);
        return;
    }
    setCheck(nodes_[size_t(id)], Check::Unchecked);
    // Nearest first, so that a parent turned back counts for its own parent.
    for (int a = Parent(id); a != kNoNode; a = Parent(a)) {
        Node &n = nodes_[size_t(a)];
        if (n.check != Check::Mixed)
            continue;
        // The node itself is already unchecked here, so it no longer holds its parent mixed. In a
        // chain A mixed, B mixed, C checked, unchecking C turns B back to checked, and A then
        // stays mixed because of B.
        const bool stillMarked = std::any_of(n.children.cbegin(), n.children.cend(),
                                             [this](int c) { return CheckOf(c) != Check::Unchecked; });
        if (!stillMarked)
            setCheck(n, Check::Checked);
    }
}

void TSourceTree::appendChecked(int id, TMassSourceData &out) const
{
    const Node &n = nodes_[size_t(id)];
    // Mixed nodes give no record of their own, but the walk still goes on to the marks below them.
    if (n.check == Check::Checked && (n.parent == kNoNode || CheckOf(n.parent) != Check::Checked))
        out.append(n.data);
    for (int child : n.children)
        appendChecked(child, out);
}

TMassSourceData TSourceTree::CheckedObjects() const
{
    TMassSourceData out;
    // Spares a walk through the whole tree when nothing is checked.
    if (checkedCount_ == 0)
        return out;
    for (int id : top_)
        appendChecked(id, out);
    return out;
}

TSourceData TSourceTree::NewObject(const QString &name, const QString &fullPath, quint8 objectType, bool isHidden)
{
    // Built once and reused, because a listing calls this for each entry it keeps.
    static const QString emptyFilterText = GetFF_st(QString(), QString(), QString(), QString(), QString());
    TSourceData d;
    d.Name = name;
    d.FullPath = fullPath;
    d.ObjectType = objectType;
    d.IsHidden = isHidden;
    d.FF_st = emptyFilterText;
    return d;
}

void TSourceTree::FillTree(int id, const QString &folder, bool withFiles)
{
    AddChildren(id, ListObjects(folder, withFiles));
}

QList<TSourceData> TSourceTree::ListObjects(const QString &folder, bool withFiles)
{
    QString base = folder;
    if (!base.endsWith(QLatin1Char('\\')))
        base += QLatin1Char('\\');
    platform::TFolderListing listing;
    // The prefix is added for the listing call alone; the stored FullPath is built from the plain
    // base.
    platform::ListFolder(AddPrefixFS(base), QStringLiteral("*.*"), listing);
    struct Entry {
        quint8 type;
        QString lower;
        // Points into listing.Entries, so the listing must stay alive and unchanged until the
        // records are built.
        const platform::TMySearchRec *rec;
    };
    std::vector<Entry> entries;
    entries.reserve(listing.Entries.size());
    for (const platform::TMySearchRec &e : listing.Entries) {
        const bool isFolder = e.Attr & platform::faDirectory;
        if (isFolder || withFiles)
            entries.push_back({isFolder ? otFolder : otFile, e.Name.toLower(), &e});
    }
    // Lower-case names were prepared once per entry to spare the comparisons; names equal in lower
    // case keep their listing order.
    std::stable_sort(entries.begin(), entries.end(), sourceObjectOrder<Entry>);
    QList<TSourceData> out;
    out.reserve(qsizetype(entries.size()));
    for (const Entry &e : entries)
        out.append(NewObject(e.rec->Name, base + e.rec->Name, e.type, e.rec->Attr & platform::faHidden));
    return out;
}

void TSourceTree::AddChildren(int id, const QList<TSourceData> &objects)
{
    const size_t need = nodes_.size() + size_t(objects.size());
    // Grows at least twofold, so that many small listings do not each move all nodes. With 100
    // nodes in a capacity of 100 and 10 new ones, need is 110 and 200 are reserved.
    if (nodes_.capacity() < need)
        nodes_.reserve(std::max(need, 2 * nodes_.capacity()));
    for (const TSourceData &o : objects)
        AddNode(id, o);
    // Set for an empty result as well, which makes the expand button of an empty folder disappear.
    if (id != kNoNode)
        nodes_[size_t(id)].listed = true;
}

void TSourceTree::SortChildren(int id)
{
    // Only the ids in the child list change places; the nodes stay where they are, so ids held
    // elsewhere remain good.
    QList<int> &list = id == kNoNode ? top_ : nodes_[size_t(id)].children;
    struct Key {
        quint8 type;
        QString lower;
        int id;
    };
    std::vector<Key> keys;
    keys.reserve(size_t(list.size()));
    for (int c : list)
        keys.push_back({Data(c).ObjectType, Data(c).Name.toLower(), c});
    std::stable_sort(keys.begin(), keys.end(), sourceObjectOrder<Key>);
    for (size_t i = 0; i < keys.size(); ++i) {
        list[qsizetype(i)] = keys[i].id;
        // The stored row must follow the new position, as Row returns it without searching.
        nodes_[size_t(keys[i].id)].row = int(i);
    }
}

int TSourceTree::FindChild(int parent, const QString &name) const
{
    for (int c : Children(parent))
        if (Data(c).Name.compare(name, Qt::CaseInsensitive) == 0)
            return c;
    return kNoNode;
}

QString SourcePathSyntaxProblem(const QString &path)
{
    for (QChar c : path) {
        // A line break gets its own message because it could not be seen inside the quoted text;
        // "a?b" yields the message naming "?".
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            return QStringLiteral("It contains the line break character.");
        if (QStringView(u"*?<>|\"").contains(c))
            return QStringLiteral("It contains the character \"%1\".").arg(c);
    }
    return QString();
}
