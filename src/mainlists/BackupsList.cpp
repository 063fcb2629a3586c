/*
 * Fills the backups list of a task and decides what its cells, icons, hints, check boxes and keys
 * show and do. RequeryBackups turns each database row into a top node, with child nodes for
 * further storage places. The model's overrides pass requests on to free functions, which read the
 * TBackup record held in the node. A check on a full copy spreads to the copies that depend on it.
 * The main window is told by messages when its backup commands need updating.
 */
#include "mainlists/BackupsList.h"
#include "catalogue/stores/ColumnLayoutParam.h"
#include "catalogue/stores/ColumnLists.h"
#include "mainlists/ListRecords.h"
#include "mainlists/MainWindowMessages.h"
#include "catalogue/engine/RunSQLite.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/diagnostics/MessageBoxes.h"
#include "foundation/display/Scaling.h"
#include "foundation/files/FileManager.h"
#include "foundation/files/VolumePaths.h"
#include "foundation/stored/CatalogueCodes.h"
#include "foundation/stored/StoredTexts.h"
#include "foundation/text/CommonStrings.h"
#include "foundation/text/LDateTime.h"
#include "foundation/text/MessageFormat.h"
#include "foundation/text/NumberUtils.h"
#include "foundation/text/Translate.h"

#include <QFileInfo>
#include <QThread>
#include <functional>

#include "platform/DriveTable.h"

namespace {

constexpr int kImgBackupFolder = 0;
constexpr int kImgBackupInaccessible = 5;
constexpr int kImgBackupZip = 14;
constexpr int kImgBackupSevenZip = 17;

bool isCopyKind(const TBackup &b) { return b.ThisBackupType != bkSync; }

} // namespace

QString BackupTypeShort(int backupType)
{
    switch (backupType) {
    case bkFull:
        return QStringLiteral("Full");
    case bkDifferential:
        return QStringLiteral("Diff");
    case bkIncremental:
        return QStringLiteral("Inc");
    case bkSync:
        return QStringLiteral("Sync");
    default:
        return {};
    }
}

bool IsCopyOnlyBackupColumn(int column)
{
    // Relies on the order of the column constants: a column placed between bcDataSize and
    // bcVolumes counts as copy-only and is hidden for synchronisation tasks.
    return column >= bcDataSize && column <= bcVolumes;
}

TBackupsModel::TBackupsModel(QObject *parent) : TVTModel(bcBackupColumnCount, parent) {}

TBackupNode *TBackupsModel::TopRow(TVTNode *node)
{
    // The root has no parent, so a node with a grandparent lies below a top row and the loop
    // climbs until that is no longer so. For a null node it ends at once.
    while (node && node->parent && node->parent->parent)
        node = node->parent;
    return BackupNode(node);
}

TBackupNode *TBackupsModel::FindTopRow(int backupId) const
{
    // Further places are not searched, as they are filled from the same database row as their top
    // row. An unlisted id gives null.
    for (int i = 0; i < TopCount(); ++i)
        if (BackupNode(Top(i))->backup.id == backupId)
            return BackupNode(Top(i));
    return nullptr;
}

QString TBackupsModel::CellText(const TVTNode *n, int column) const
{
    return vtBackupsGetText(*static_cast<const TBackupNode *>(n), column);
}

int TBackupsModel::CellImage(const TVTNode *n, int column) const
{
    return vtBackupsGetImageIndexEx(*static_cast<const TBackupNode *>(n), column);
}

TCellLook TBackupsModel::CellLook(const TVTNode *n, int column) const
{
    return vtBackupsPaintText(*static_cast<const TBackupNode *>(n), column);
}

QString TBackupsModel::Hint(const QModelIndex &index, int textWidth, int columnWidth, int dpi) const
{
    const TBackupNode *node = BackupNodeOf(index);
    return node ? vtBackupsGetHint(*node, index.column(), textWidth, columnWidth, dpi) : QString();
}

bool TBackupsModel::KeyDown(int key, Qt::KeyboardModifiers modifiers) { return vtBackupsKeyDown(*this, key, modifiers); }

void TBackupsModel::Checked(TVTNode *node) { vtBackupsChecked(*this, BackupNode(node)); }

void TBackupsModel::FreeNode(TVTNode *node) { vtBackupsFreeNode(BackupNode(node)); }

void vtBackupsFreeNode(TBackupNode *node) { node->backup = TBackup(); }

QString vtBackupsGetText(const TBackupNode &node, int column)
{
    const TBackup &b = node.backup;
    if (column == bcPath)
        return b.fullpath_st;
    if (node.parent && node.parent->parent)
        return {}; // a further place of the backup shows only its path
    const bool archive = b.IsArchive != akPlainCopy;
    switch (column) {
    case bcCreated:
        return LDateToStr(true, b.dtCreate) + QStringLiteral("  ") + LTimeToStr(true, b.dtCreate);
    case bcType:
        return BackupTypeShort(b.ThisBackupType);
    case bcDataSize:
        return isCopyKind(b) ? ListSizeText(b.DataSize) : QString();
    case bcFiles:
        return isCopyKind(b) ? MyFormatFloat(QStringLiteral("###,###,###0"), double(b.FilesCount)) : QString();
    case bcArchiveSize:
        return archive && isCopyKind(b) ? ListSizeText(b.ArchiveSize) : QString();
    case bcRatio: {
        if (!archive || !isCopyKind(b))
            return {};
        // Keeps the division below away from zero and negative sizes.
        if (b.ArchiveSize <= 0)
            return QStringLiteral("0");
        // Format 'g' with 15 digits drops trailing zeros and binary noise: DataSize 3000 and
        // ArchiveSize 1500 show as "2", not "2.0". The point is then replaced by the user's
        // decimal separator.
        QString ratio = QString::number(RoundFloat(1, double(b.DataSize) / double(b.ArchiveSize)), 'g', 15);
        return ratio.replace(QLatin1Char('.'), UserFormatSettings().DecimalSeparator);
    }
    case bcSkipped:
        return isCopyKind(b) && b.FailedCount > 0 ? Objects_st + QStringLiteral(": ") + QString::number(b.FailedCount)
                                                   : QString();
    case bcVolumes:
        return archive && isCopyKind(b) ? QString::number(b.VolumeCount) : QString();
    case bcComment:
        return b.BackupComment;
    default:
        return {};
    }
}

// The order of the tests is the order of precedence: an unreachable incremental archive shows the
// inaccessible image, a reachable one the dependent image, and only full and synchronisation
// copies go by their storage format.
int vtBackupsGetImageIndexEx(const TBackupNode &node, int column)
{
    if (column != bcPath)
        return -1;
    const TBackup &b = node.backup;
    if (!b.IsAccessible)
        return kImgBackupInaccessible;
    if (b.ThisBackupType == bkDifferential || b.ThisBackupType == bkIncremental)
        return kImgBackupDependent;
    switch (b.IsArchive) {
    case akPlainCopy:
        return kImgBackupFolder;
    case akZip:
        return kImgBackupZip;
    case ak7z:
        return kImgBackupSevenZip;
    default:
        return -1;
    }
}

TCellLook vtBackupsPaintText(const TBackupNode &node, int column)
{
    TCellLook look;
    if (column == bcType && node.backup.ThisBackupType == bkFull)
        look.bold = true;
    // The count needs no test, because the cell is blank when nothing was skipped.
    if (column == bcSkipped) {
        look.coloured = true;
        look.rgb = kVTRedRgb;
    }
    return look;
}

QString vtBackupsGetHint(const TBackupNode &node, int column, int textWidth, int columnWidth, int dpi)
{
    // The room a cell needs besides its text. For the path of a further place it is 6 + 50 + 22 =
    // 78 before scaling, so unscaled a text of 130 gets a hint in a column of 200 but not in one
    // of 210.
    int extra = 6;
    if (column == bcPath) {
        extra += 25 + 25;
        if (node.parent && node.parent->parent)
            extra += 22;
    }
    if (textWidth + MyScale(extra, dpi) <= columnWidth)
        return {};
    return vtBackupsGetText(node, column);
}

void vtBackupsChecked(TBackupsModel &list, TBackupNode *node)
{
    if (!node)
        return;
    // Read once, so the row, its places and its dependent copies all end up with the same state,
    // whether checked or unchecked.
    const Qt::CheckState state = node->checkState;
    auto withChildren = [&list, state](TVTNode *row) {
        list.SetCheckStateQuiet(row, state);
        for (auto &child : row->children)
            list.SetCheckStateQuiet(child.get(), state);
    };
    withChildren(node);
    const TBackup &b = node->backup;
    // Only a top row of a full copy spreads further. With id 12 the differential and incremental
    // rows whose Backup_id_full is 12 follow it; those of another full copy keep their state.
    if (node->parent == list.Root() && b.ThisBackupType == bkFull) {
        for (int i = 0; i < list.TopCount(); ++i) {
            TBackupNode *row = TBackupsModel::BackupNode(list.Top(i));
            const int type = row->backup.ThisBackupType;
            if ((type == bkDifferential || type == bkIncremental) && row->backup.Backup_id_full == b.id)
                withChildren(row);
        }
    }
    // The first check in a list without focus also focuses the row, since commands such as
    // ItemOpenFolderBackup work on the focused node.
    if (node->IsChecked() && !list.FocusedNode())
        list.SetFocusedNode(node, true);
    PostToMainForm(MESS_SetBackupsActions);
}

namespace {

// Every top row of a full or synchronisation copy.
void forEachFullRow(TBackupsModel &list, const std::function<void(TVTNode *)> &act)
{
    for (int i = 0; i < list.TopCount(); ++i) {
        TVTNode *row = list.Top(i);
        // Zero means that the copy depends on no other; dependent copies hold the id of their full
        // copy here.
        if (TBackupsModel::BackupNode(row)->backup.Backup_id_full == 0)
            act(row);
    }
}

} // namespace

// Returns true for the keys it used up. Delete only sends a message; no row is removed here.
bool vtBackupsKeyDown(TBackupsModel &list, int key, Qt::KeyboardModifiers modifiers)
{
    if (key == Qt::Key_Delete) {
        PostToMainForm(MESS_DeleteBackup);
        return true;
    }
    if (key == Qt::Key_A && (modifiers & Qt::ControlModifier)) {
        // Each row is flipped by itself: with one row checked and one not, the two change places.
        forEachFullRow(list, [&list](TVTNode *row) { list.SetCheckState(row, row->IsChecked() ? Qt::Unchecked : Qt::Checked); });
        PostToMainForm(MESS_SetBackupsActions);
        return true;
    }
    return false;
}

// Unlike Ctrl+A this never unchecks a row.
void CheckAllFullBackups(TBackupsModel &list)
{
    forEachFullRow(list, [&list](TVTNode *row) {
        // A row checked before takes its dependent copies along as well.
        if (row->IsChecked())
            vtBackupsChecked(list, TBackupsModel::BackupNode(row));
        else
            list.SetCheckState(row, Qt::Checked);
    });
}

// With backupId 0 the whole list is read again, otherwise just that backup's row is replaced.
// Returns 1 when rows were found, 0 when there were none and 255 when there is no open connection
// or the query failed.
int RequeryBackups(TBackupsModel &list, const TTask &task, int backupId, TBackupsPage &page, TSQLiteConnection *cn)
{
    if (!cn)
        cn = GV.cnSQLite;
    if (!cn || !cn->Connected())
        return 255;
    const bool sync = task.BackupType == bkSync;
    QString oneBackup;
    if (backupId != 0) {
        // The old row goes before the query, so a backup that is no longer in the table disappears
        // from the list.
        if (TBackupNode *row = list.FindTopRow(backupId))
            list.DeleteNode(row);
        oneBackup = QStringLiteral(" AND id=") + QString::number(backupId);
    } else {
        list.Clear();
        // Columns change only when the kind of task does; between two tasks of the same kind the
        // user's layout is left alone.
        if (sync && !list.ShowsSyncTask) {
            // Has to come before ShowSyncColumns, which overwrites the visibility that is to be
            // saved.
            page.SaveColumns();
            page.ShowSyncColumns();
        } else if (!sync && list.ShowsSyncTask) {
            page.ApplyStoredColumns(StoredVTColumns());
        }
        // Set only after both comparisons above, which need the kind shown before.
        list.ShowsSyncTask = sync;
        page.SetHeaderMenu(!sync);
    }
    const QString columns = FieldListWithoutBLOB_Backups.isEmpty() ? QStringLiteral("*") : FieldListWithoutBLOB_Backups;
    std::unique_ptr<TSQLiteQuery> qr;
    // A query that returns false and one that throws end alike, with 255 for the caller.
    try {
        if (!RunSQLite(cn,
                       QStringLiteral("SELECT ") + columns + QStringLiteral(" FROM Backups WHERE task_id=")
                           + QString::number(task.id) + oneBackup + QStringLiteral(" ORDER BY dtCreate"),
                       true, qr, false, false))
            return 255;
    } catch (const std::exception &) {
        return 255;
    }
    const bool found = !qr->IsEmpty();
    page.SetCheckButtonHint(found ? Tr(QStringLiteral("[807]Проверить доступность резервных копий")) : QString());
    // Takes down a warning left from an earlier check of the places.
    page.SetCheckPage(QStringLiteral("JvCheckBackupPage0"));
    for (qr->First(); !qr->Eof(); qr->Next()) {
        auto top = std::make_unique<TBackupNode>();
        top->checkType = TVTNode::CheckBox;
        fill_BackupStruct(top->backup, *qr, 0);
        TVTNode *added = list.AddChild(nullptr, std::move(top));
        TMassStoragePath places;
        ParseStoragePaths(qr->FieldByName(QStringLiteral("StoragePaths")).AsString(), places);
        // Place 0 is the top row itself, so children start at 1: three places give one top row and
        // two children.
        for (int i = 1; i < places.size(); ++i) {
            auto child = std::make_unique<TBackupNode>();
            child->checkType = TVTNode::CheckBox;
            child->placeIndex = i;
            fill_BackupStruct(child->backup, *qr, i);
            list.AddChild(added, std::move(child));
        }
    }
    SetTreeLinesIfNeeded(list);
    PostToMainForm(MESS_SetBackupsActions);
    if (sync) {
        page.SetCountText(QString());
    } else {
        // Both figures come from the task record and not from the rows, so they stay those of the
        // whole task when a single backup was read again. The size is left out while the list is
        // empty.
        QString count = Tr(QStringLiteral("[69]Создано копий")) + QStringLiteral(": ") + task.BackupsCount;
        if (list.TopCount() > 0)
            count += QStringLiteral(",   ") + Tr(QStringLiteral("[148]Объем рез.копий")) + QStringLiteral(": ")
                     + task.BackupsSize;
        page.SetCountText(count);
    }
    return found ? 1 : 0;
}

// Returns a reference, so a caller can assign another pause, which then holds for later calls.
int &OpenFolderWarningPauseMs()
{
    static int pause = 1500;
    return pause;
}

void ItemOpenFolderBackup(const TBackupsModel &list)
{
    const TBackupNode *node = TBackupsModel::BackupNode(list.FocusedNode());
    if (!node)
        return;
    const TBackup &b = node->backup;
    const bool archive = b.IsArchive != akPlainCopy;
    // The converted path serves for opening and testing; the warning shows the path as the list
    // does.
    const QString path = VolumeToNormal(b.fullpath_st);
    OpenFolderWithSelection(path, archive);
    const QFileInfo host(platform::ToHostPath(path));
    // The kind has to match as well: a folder that bears the archive's name does not count as
    // present.
    const bool present = archive ? host.isFile() : host.isDir();
    if (present)
        return;
    // Sleeps on the calling thread, 1500 ms unless changed, between the request to open the folder
    // and the warning.
    QThread::msleep(ulong(OpenFolderWarningPauseMs()));
    WarningBox(Format(archive ? QStringLiteral("File \"%s\" does not exist on the drive.")
                              : QStringLiteral("Folder \"%s\" does not exist on the drive."),
                      b.fullpath_st));
}
