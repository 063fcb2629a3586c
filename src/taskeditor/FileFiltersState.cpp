/*
 * Holds the file filters of a source as editable fields and converts them from and to their stored
 * texts. Init unpacks the texts into the fields; ControlsToFF checks the fields and packs them
 * again, together with the summary text. In between, the exclusion list changes through additions,
 * edits and deletions. Typed masks, edited texts and picked objects all go through
 * AddToVTSubfolders, which applies the nesting rules, sorts and sets the focus. LocalExclusionRoot
 * has to succeed before objects can be picked under the root it returns.
 */
#include "taskeditor/FileFiltersState.h"

#include "foundation/diagnostics/MessageBoxes.h"
#include "foundation/files/DiskAccess.h"
#include "foundation/files/FolderOps.h"
#include "foundation/files/PathText.h"
#include "foundation/files/VolumePaths.h"
#include "foundation/shares/NetworkConnect.h"
#include "foundation/stored/FilterDisplay.h"
#include "foundation/text/MessageFormat.h"
#include "foundation/text/Translate.h"
#include "foundation/text/Validity.h"
#include "taskeditor/AddMaskState.h"

#include <algorithm>

namespace {

// A date condition is stored as a number of days from this day, so 1 January 1900 is 2. Init and
// ControlsToFF must count from the same day, or stored dates would shift.
const QDate kDayZero(1899, 12, 30);

QString filterFieldNotFilled(const QString &caption)
{
    return Format(Tr(QStringLiteral("[828]Поле \"%s\" не заполнено.")), caption);
}

// A stored value missing from the list gives -1 from indexOf and is raised to 0, the first choice,
// so the result is a valid index for the at() calls in ControlsToFF.
int indexOr0(const QStringList &list, const QString &value) { return std::max<int>(0, list.indexOf(value)); }

} // namespace

const QStringList &TFileFiltersState::Operators()
{
    static const QStringList list = {QStringLiteral("<"), QStringLiteral(">"), QStringLiteral("<="),
                                     QStringLiteral(">="), QStringLiteral("=")};
    return list;
}

const QStringList &TFileFiltersState::SizeUnits()
{
    static const QStringList list = {QStringLiteral("B"), QStringLiteral("KB"), QStringLiteral("MB"),
                                     QStringLiteral("GB")};
    return list;
}

const QStringList &TFileFiltersState::AgeUnits()
{
    static const QStringList list = {QStringLiteral("H"), QStringLiteral("D")};
    return list;
}

void TFileFiltersState::Init(const TFileFilters &ff)
{
    // "@" stands for the global masks; ControlsToFF writes it back while UseGlobal is set.
    if (ff.Masks == QLatin1String("@"))
        Masks.ReloadFromGlobal(true);
    else
        Masks.SetMasksControls(ff.Masks, false);

    AttrOn = !ff.ExcludedAttr.isEmpty();
    Attr = ParseExcludedAttr(ff.ExcludedAttr);

    const TExcludedObjects objects = ParseExcludedObjectsText(ff.ExcludedObjects);
    VTSubfolders.clear();
    for (const TExcludedObject &e : objects.Entries)
        VTSubfolders << TSubfolder{quint8(e.Type), e.Text, GetType_st(e.Text, e.Type)};
    sortSubfolders(QString());
    // The flag is tested before the text: "-1", the stored form of no subfolders, is not empty and
    // would otherwise be taken for scExcept.
    Subfolders = objects.NoSubfolders ? scNone : (ff.ExcludedObjects.isEmpty() ? scAll : scExcept);

    TSizeFilter size;
    SizeOn = ReadSizeFilter(ff.Size, size);
    // Without a stored condition the size fields keep what they held, so in a new state 100 and B
    // are ready when the user ticks the box. The age and date fields below work the same way.
    if (SizeOn) {
        SizeOp = indexOr0(Operators(), size.Op);
        SizeValue = QString::number(size.Value);
        SizeUnit = indexOr0(SizeUnits(), size.Unit);
    }

    TDateFilter date;
    DateOn = ReadDateFilter(ff.Date, date);
    if (DateOn) {
        DateModif = date.IsModif;
        DateKind = date.Kind;
        if (date.Kind == dfAge) {
            AgeOp = indexOr0(Operators(), date.Op);
            AgeValue = date.Value;
            AgeUnit = indexOr0(AgeUnits(), date.Unit);
        } else if (date.Kind == dfDate) {
            DateOp = indexOr0(Operators(), date.Op);
            DateDay = kDayZero.addDays(date.Value);
        }
    }
    EmptyFolders = ff.IsEmptyFoldersEnabled;
}

bool TFileFiltersState::ControlsToFF(TSourceData &sd, Tab &show)
{
    // The checks come first and the writing after them, so a false return leaves sd as it was.
    // show starts at the subfolders page, which is why the exclusion check below does not set it.
    show = tabSubfolders;
    // A single file or file link has nothing to filter, so its filters are cleared and the
    // controls are not checked at all.
    if (sd.ObjectType == otFile || sd.ObjectType == otFileLink) {
        ClearFileObjectFilters(sd);
        return true;
    }
    if (!Masks.UseGlobal && !Masks.CheckMasks()) {
        show = tabMasks;
        return false;
    }
    if (Subfolders == scExcept && VTSubfolders.isEmpty()) {
        WarningBox(Tr(QStringLiteral("[889]Необходимо выбрать подпапки и файлы для исключения")));
        return false;
    }
    // A ticked attribute box with none of the three attributes chosen is unticked here. That
    // change stays in the state even when the size check below fails.
    if (!IsNET && AttrOn && !Attr.ReadOnly && !Attr.Hidden && !Attr.SysFile)
        AttrOn = false;
    bool sizeOk = false;
    // Blank or non-numeric text leaves sizeOk false and fails the check, as do -1 and 100000; 0
    // and 99999 pass. With the size box off the text is not judged.
    const int sizeValue = SizeValue.trimmed().toInt(&sizeOk);
    if (SizeOn && (!sizeOk || sizeValue < 0 || sizeValue > kMaxSize)) {
        show = tabSize;
        WarningBox(filterFieldNotFilled(Tr(QStringLiteral("[173]Размер"))));
        return false;
    }

    TFileFilters &ff = sd.FF;
    ff.Masks = Masks.UseGlobal ? QStringLiteral("@") : Masks.GetOutputMasks();
    ff.ExcludedAttr = (IsNET || !AttrOn) ? QString() : PackExcludedAttr(Attr);
    if (Subfolders == scNone) {
        ff.ExcludedObjects = QStringLiteral("-1");
    } else if (Subfolders == scAll) {
        ff.ExcludedObjects.clear();
    } else {
        TExcludedObjects objects;
        for (const TSubfolder &s : std::as_const(VTSubfolders))
            objects.Entries << TExcludedObject{s.obj_type, s.Subfolder};
        ff.ExcludedObjects = PackExcludedObjects(objects);
    }
    ff.Size = SizeOn ? PackSizeFilter({Operators().at(SizeOp), sizeValue, SizeUnits().at(SizeUnit)}) : QString();
    if (!DateOn) {
        ff.Date.clear();
    } else {
        TDateFilter date;
        date.IsModif = DateModif;
        date.Kind = DateKind;
        if (DateKind == dfAge) {
            date.Op = Operators().at(AgeOp);
            date.Value = AgeValue;
            date.Unit = AgeUnits().at(AgeUnit);
        } else if (DateKind == dfDate) {
            date.Op = Operators().at(DateOp);
            date.Value = int(kDayZero.daysTo(DateDay));
        }
        ff.Date = PackDateFilter(date);
    }
    ff.IsEmptyFoldersEnabled = EmptyFolders;
    // The summary is built from the texts just packed, so it has to follow them. The empty folders
    // option is not part of it.
    sd.FF_st = GetFF_st(ff.Masks, ff.ExcludedObjects, ff.ExcludedAttr, ff.Size, ff.Date);
    return true;
}

QString TFileFiltersState::GetType_st(const QString &otnosPath, int objectType)
{
    // Expressions are tested before masks because they may contain * or ? too. Both come before
    // the object type, since typed masks are stored as eoFolder and would otherwise be listed as
    // subfolders.
    if (IsRegEx(otnosPath))
        return Tr(QStringLiteral("[491]Регулярное выражение"));
    if (IsMaskPresent(otnosPath) > 0)
        return Tr(QStringLiteral("[472]Маска"));
    if (objectType == eoFolder || objectType == eoRemoteFolder)
        return Tr(QStringLiteral("[494]Подпапка"));
    return Tr(QStringLiteral("[425]Файл"));
}

void TFileFiltersState::sortSubfolders(const QString &focusText)
{
    // Entries are grouped by type and then ordered by name without regard to case. The focus is
    // found again by exact text, because sorting moves the positions; a text that is not in the
    // list leaves it at -1.
    std::stable_sort(VTSubfolders.begin(), VTSubfolders.end(), [](const TSubfolder &a, const TSubfolder &b) {
        if (a.obj_type != b.obj_type)
            return a.obj_type < b.obj_type;
        return a.Subfolder.compare(b.Subfolder, Qt::CaseInsensitive) < 0;
    });
    FocusedSubfolder = -1;
    for (int i = 0; i < VTSubfolders.size(); ++i)
        if (VTSubfolders.at(i).Subfolder == focusText)
            FocusedSubfolder = i;
}

void TFileFiltersState::AddToVTSubfolders(int objType, const QString &otnosPath)
{
    QList<TExcludedObject> entries;
    for (const TSubfolder &s : std::as_const(VTSubfolders))
        entries << TExcludedObject{s.obj_type, s.Subfolder};
    // The index returned is valid only for entries in their present order. The text is taken from
    // it at once, so that the focus survives the rebuilding and sorting below.
    const int at = AddExcludedObject(entries, TExcludedObject{objType, otnosPath}, Separator());
    const QString focus = entries.at(at).Text;
    VTSubfolders.clear();
    for (const TExcludedObject &e : std::as_const(entries))
        VTSubfolders << TSubfolder{quint8(e.Type), e.Text, GetType_st(e.Text, e.Type)};
    sortSubfolders(focus);
}

bool TFileFiltersState::EditSubfolder(int index, const QString &edited)
{
    if (index < 0 || index >= VTSubfolders.size())
        return false;
    const QString text = edited.trimmed();
    const TSubfolder old = VTSubfolders.at(index);
    if (text.isEmpty() || text.compare(old.Subfolder, Qt::CaseInsensitive) == 0)
        return false;
    // The edited text is stored as an addition would be: one entry of the list, no filter syntax in a name.
    QString why;
    // A pattern is checked as a mask, and an expression must compile as well; any other text is
    // checked as a path with the separator of this source.
    if (IsRegEx(text) || IsMaskPresent(text) > 0) {
        why = CheckExcludedMask(text);
        if (why.isEmpty() && IsRegEx(text))
            why = RegExCompileError(text);
    } else {
        why = CheckExcludedPath(text, Separator());
    }
    if (!why.isEmpty()) {
        WarningBox(Format(Tr(QStringLiteral("[37]Строка \"%s\" содержит недопустимые символы.")), text)
                   + QLatin1Char('\n') + why);
        return false;
    }
    // The old entry goes first, so that the nesting rules judge the new text against the other
    // entries only. The entry keeps its type even when a name was edited into a mask.
    VTSubfolders.removeAt(index);
    AddToVTSubfolders(old.obj_type, text);
    return true;
}

void TFileFiltersState::DeleteSubfolders(QList<int> indices)
{
    // Removing from the highest index down keeps the smaller ones valid. Duplicates must go, or a
    // second removal would hit the neighbour: 1, 3, 3 becomes 3, 1.
    std::sort(indices.begin(), indices.end(), std::greater<int>());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    for (int i : std::as_const(indices))
        if (i >= 0 && i < VTSubfolders.size())
            VTSubfolders.removeAt(i);
    // The focus is a position and not an entry: it is only pulled back to the last row when it
    // lies beyond the end.
    FocusedSubfolder = VTSubfolders.isEmpty() ? -1 : std::min<int>(FocusedSubfolder, VTSubfolders.size() - 1);
}

bool TFileFiltersState::LocalExclusionRoot(const QString &path, const QString &pathCaption, const QString &login,
                                           const QString &password, QString &root) const
{
    root.clear();
    const QString trimmed = path.trimmed();
    if (trimmed.isEmpty()) {
        WarningBox(filterFieldNotFilled(pathCaption));
        return false;
    }
    // The share is connected before the folder is tested, since the test may depend on that login.
    // A UNC path without a login goes straight to the test.
    if (IsUNCpath(trimmed) && !login.trimmed().isEmpty()) {
        TNetworkConnectThread thread(true, trimmed, PackAccessParam(login, password), false, false);
        thread.Resume();
        WaitForNetworkConnectThread(thread);
        if (!thread.ErrorText.isEmpty()) {
            ErrorBox(Tr(QStringLiteral("[571]Ошибка")) + QStringLiteral(": ") + thread.ErrorText);
            return false;
        }
    }
    const QString folder = AddSlesh(VolumeToNormal(trimmed));
    const QString unavailable =
        Format(Tr(QStringLiteral("[902]Не удалось прочитать список подпапок, т.к. папка \"%s\" недоступна.")), folder);
    if (!MyDirectoryExists(AddPrefixFS(folder))) {
        WarningBox(unavailable);
        return false;
    }
    // 0 means the folder holds something and 1 that it is empty; any other result counts as
    // unreadable. Files count too, so a folder without subfolders can be used.
    switch (IsFolderEmpty(folder, true, QString())) {
    case 0:
        break;
    case 1:
        WarningBox(Format(Tr(QStringLiteral("[904]Папка \"%s\" пустая.")), folder));
        return false;
    default:
        WarningBox(unavailable);
        return false;
    }
    root = DeleteSlesh(folder);
    return true;
}

void TFileFiltersState::AddPickedObjects(const QString &root, const TMassSourceData &picked)
{
    const QChar sep = Separator();
    const QString prefix = root.endsWith(sep) ? root : root + sep;
    QStringList refused;
    for (const TSourceData &object : picked) {
        QString relative = object.FullPath;
        if (!relative.startsWith(prefix, Qt::CaseInsensitive))
            continue; // root itself, or not under it
        relative.remove(0, prefix.size());
        while (relative.startsWith(sep))
            relative.remove(0, 1);
        if (relative.endsWith(sep))
            relative.chop(1);
        if (relative.isEmpty())
            continue;
        if (!CheckExcludedPath(relative, sep).isEmpty()) {
            refused << relative;
            continue;
        }
        AddToVTSubfolders(object.ObjectType, relative);
    }
    if (!refused.isEmpty())
        WarningBox(Tr(QStringLiteral("[9620]Эти объекты не могут быть исключены: их имена содержат символы, которые "
                                     "используют фильтры (| < > * ?):"))
                   + QLatin1Char('\n') + refused.join(QLatin1Char('\n')));
}

void TFileFiltersState::SetPathPattern(bool hasPattern)
{
    // Only the choice changes: the entries stay in VTSubfolders, though ControlsToFF does not
    // write them under scAll. Removing the pattern later does not bring scExcept back.
    PathHasPattern = hasPattern;
    if (hasPattern && Subfolders == scExcept)
        Subfolders = scAll;
}
