/*
 * Keeps the source objects in order, with a selection mark on each node and one focused index for
 * the list. The focused index is either -1 or a valid position, so the operations that remove or
 * reorder nodes work it out again along with the new list. Add relies on CompareKey to keep a
 * second object with the same path out, and moves the focus to the existing one instead. The free
 * functions at the end need no list object: one compares an edited path with its earlier form, the
 * other collects drive letters from paths.
 */
#include "taskeditor/SourceList.h"

#include "foundation/files/DriveList.h"
#include "foundation/files/PathText.h"
#include "foundation/files/VolumePaths.h"
#include "foundation/stored/DestPaths.h"
#include "foundation/text/QKError.h"

#include <algorithm>
#include <numeric>

namespace {

constexpr quint8 kFixedDriveType = 3;

bool isFolderObject(const TSourceData &sd) { return sd.ObjectType == otFolder || sd.ObjectType == otFolderLink; }

} // namespace

TMassSourceData TSourceList::Objects() const
{
    TMassSourceData out;
    out.reserve(nodes_.size());
    for (const TNode &n : nodes_)
        out << n.SD;
    return out;
}

void TSourceList::SetObjects(const TMassSourceData &objects)
{
    // Objects are taken over as given, without the duplicate check that Add makes.
    nodes_.clear();
    for (const TSourceData &sd : objects)
        nodes_ << TNode{sd, false};
    focused_ = -1;
}

void TSourceList::FocusOnly(int index)
{
    for (TNode &n : nodes_)
        n.Selected = false;
    // An index out of range leaves no focus, and since the marks are already cleared, no selection
    // either.
    focused_ = index >= 0 && index < nodes_.size() ? index : -1;
    if (focused_ >= 0)
        nodes_[focused_].Selected = true;
}

void TSourceList::SetSelected(int index, bool selected)
{
    if (index >= 0 && index < nodes_.size())
        nodes_[index].Selected = selected;
}

void TSourceList::SelectAll()
{
    for (TNode &n : nodes_)
        n.Selected = true;
}

int TSourceList::SelectedCount() const
{
    return int(std::count_if(nodes_.begin(), nodes_.end(), [](const TNode &n) { return n.Selected; }));
}

QString TSourceList::CompareKey(int kind, const QString &path)
{
    if (kind != ckLocal)
        return path;
    // Adding a separator before deleting it brings "D:\Docs" and "D:\Docs\" to the same form
    // before the volume conversion.
    return VolumeToNormal(DeleteSlesh(AddSlesh(path)));
}

bool TSourceList::Add(const TSourceData &sd, int kind)
{
    const QString key = CompareKey(kind, sd.FullPath);
    for (int i = 0; i < nodes_.size(); ++i) {
        // Keys are compared ignoring case for remote paths too. Both sides use the same kind,
        // which must be the one shared by the whole list.
        if (CompareKey(kind, nodes_.at(i).SD.FullPath).compare(key, Qt::CaseInsensitive) == 0) {
            FocusOnly(i);
            return false;
        }
    }
    nodes_ << TNode{sd, false};
    FocusOnly(int(nodes_.size()) - 1);
    return true;
}

void TSourceList::ReplaceFocused(const TSourceData &sd)
{
    // Checked before the access, since -1 is no valid index into nodes_.
    if (focused_ < 0)
        throw EAssertionFailed(QStringLiteral("TaskFrm: no focused source object to change"));
    nodes_[focused_].SD = sd;
}

bool TSourceList::DeleteSelected()
{
    const int before = Count();
    QList<TNode> kept;
    int focused = -1;
    for (int i = 0; i < nodes_.size(); ++i) {
        if (nodes_.at(i).Selected)
            continue;
        // The number of nodes kept so far is the new index of the focused one: with focus 3 and
        // only row 1 selected it becomes 2. If the focused node is itself selected, the focus ends
        // at -1.
        if (i == focused_)
            focused = int(kept.size());
        kept << nodes_.at(i);
    }
    nodes_ = kept;
    focused_ = focused;
    return Count() != before;
}

void TSourceList::Sort()
{
    // Indexes are sorted in place of nodes so that the old focus can be traced: with order 2, 0, 1
    // and focus 0, the focused object ends up at position 1.
    QList<int> order(nodes_.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [this](int a, int b) {
        const TSourceData &x = nodes_.at(a).SD, &y = nodes_.at(b).SD;
        // The path decides only between two objects of the same group; links to folders count as
        // folders here.
        if (isFolderObject(x) != isFolderObject(y))
            return isFolderObject(x);
        return x.FullPath.compare(y.FullPath, Qt::CaseInsensitive) < 0;
    });
    QList<TNode> sorted;
    int focused = -1;
    for (int i = 0; i < order.size(); ++i) {
        if (order.at(i) == focused_)
            focused = i;
        sorted << nodes_.at(order.at(i));
    }
    nodes_ = sorted;
    focused_ = focused;
}

bool TSourceList::HasAnyFilter() const
{
    // One filled filter field on one object is enough.
    return std::any_of(nodes_.begin(), nodes_.end(), [](const TNode &n) {
        const TFileFilters &f = n.SD.FF;
        return !f.Masks.isEmpty() || !f.ExcludedAttr.isEmpty() || !f.ExcludedObjects.isEmpty() || !f.Size.isEmpty()
               || !f.Date.isEmpty();
    });
}

bool GetPathChanged(bool remote, const QString &before, const QString &after)
{
    const QString sep = remote ? QStringLiteral("/") : QStringLiteral("\\");
    const auto clean = [&](const QString &p) {
        return ClearSourcePath_Left(remote, DeleteSleshCustom(p.trimmed(), sep));
    };
    return clean(before).compare(clean(after), Qt::CaseInsensitive) != 0;
}

QString FindShadowDisks(const TMassSourceData &objects)
{
    QStringList letters;
    for (const TSourceData &sd : objects) {
        // Volume paths are converted first so that their drive letter can be read from the start.
        // Paths still without a letter and colon there, such as UNC paths, are skipped.
        const QString path = VolumeToNormal(sd.FullPath);
        if (path.size() < 2 || path.at(1) != QLatin1Char(':') || !path.at(0).isLetter())
            continue;
        const QString letter = path.left(1).toUpper();
        // A letter already listed is not queried again. With C and D both fixed NTFS drives,
        // "C:\a", "c:\b" and "D:\x" give "C;D".
        if (letters.contains(letter))
            continue;
        if (GetDriveTypeByDriveLetter(letter) == kFixedDriveType && GetDriveFSTypeByDriveLetter(letter) == QLatin1String("NTFS"))
            letters << letter;
    }
    return letters.join(QLatin1Char(';'));
}
