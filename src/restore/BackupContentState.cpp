/*
 * Loads and holds what the backup contents window shows. LoadRows turns the id text into Backups
 * rows and must run before LoadFilesLists, which looks rows up in qrBackups and takes indexes into
 * Backups. LoadFilesLists reads the first backup's files list, merges the later ones over it, and
 * sets the storage separator and display mode. CountChecked totals the entries at or below
 * CheckedIx, whose values index the shown list and are dropped at each load. Release frees the
 * list and the query and removes the temporary files.
 */
#include "restore/BackupContentState.h"

#include "catalogue/stores/ColumnLists.h"
#include "catalogue/engine/DatasetSearch.h"
#include "catalogue/stores/FilesListBlob.h"
#include "mainlists/ListRecords.h"
#include "catalogue/engine/RunSQLite.h"
#include "catalogue/engine/SQLiteQuery.h"
#include "foundation/display/Scaling.h"
#include "foundation/files/DeleteOps.h"
#include "foundation/text/MessageFormat.h"
#include "foundation/text/QKError.h"
#include "foundation/text/SizeText.h"
#include "foundation/text/Translate.h"
#include "restore/SummaryMerge.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cmath>

#include "platform/DriveTable.h"

TBackupContentState::TBackupContentState() = default;
TBackupContentState::~TBackupContentState() = default;

bool ParseBackupIds(const QString &ids, QList<qint64> &out, QString &error)
{
    out.clear();
    for (const QString &part : ids.split(QLatin1Char(','))) {
        const QString id = part.trimmed();
        bool ok = false;
        const qint64 value = id.toLongLong(&ok);
        // An empty text splits into one empty part, which fails here, so an empty list is an error
        // too. On failure out may already hold the ids before the bad one: "4,x" leaves 4 in it.
        if (!ok || value <= 0) {
            error = Format(Tr(QStringLiteral("[9670]Неверный номер резервной копии: \"%s\"")), id);
            return false;
        }
        out << value;
    }
    return true;
}

QString TBackupContentState::LoadRows(TSQLiteConnection *cn)
{
    QList<qint64> ids;
    QString error;
    if (!ParseBackupIds(backups_st_in, ids, error))
        return error;
    // The statement is built from the parsed numbers rather than the input text, so spaces and
    // stray characters do not reach the SQL.
    QStringList idTexts;
    for (qint64 id : ids)
        idTexts << QString::number(id);
    const QString columns = FieldListWithoutBLOB_Backups.isEmpty() ? QStringLiteral("*") : FieldListWithoutBLOB_Backups;
    qrBackups.reset();
    RunSQLite(cn,
              QStringLiteral("SELECT ") + columns + QStringLiteral(" FROM Backups WHERE id IN (") + idTexts.join(QLatin1Char(','))
                  + QStringLiteral(") ORDER BY dtCreate"),
              true, qrBackups, true, true);
    if (!qrBackups || qrBackups->IsEmpty())
        throw EAssertionFailed(QStringLiteral("TBackupContentForm.Init: no rows for id IN (") + backups_st_in
                               + QStringLiteral(")"));
    Backups.clear();
    for (qrBackups->First(); !qrBackups->Eof(); qrBackups->Next()) {
        TMassStoragePath places;
        ParseStoragePaths(qrBackups->FieldByName(QStringLiteral("StoragePaths")).AsString(), places);
        TBackup backup;
        // The place index is checked for each row, since backups may have different numbers of
        // places: index 2 on a backup with two places falls back to 0.
        fill_BackupStruct(backup, *qrBackups, PlaceIx_in >= 0 && PlaceIx_in < places.size() ? PlaceIx_in : 0);
        // Rows come ordered by dtCreate, so the earliest backup settles the source kind and
        // separator for the window.
        if (Backups.empty()) {
            SourceKind = GetSourceData_Type(backup.SourceData);
            SourceSeparator = SourceKind == ckLocal ? QStringLiteral("\\") : QStringLiteral("/");
        }
        Backups.push_back(std::move(backup));
    }
    return QString();
}

namespace {

QString listError(const QString &error, const TBackup &b)
{
    return error + QStringLiteral(", ThisBackupType=") + QString::number(b.ThisBackupType)
           + QStringLiteral(", FilesCount=") + QString::number(b.FilesCount);
}

} // namespace

QString TBackupContentState::LoadFilesLists(TSQLiteConnection *cn, const QList<int> &rows)
{
    QString error;
    FinalizeFilesList(ShownFilesList);
    ShownPermissions.clear();
    ShownRows = 0;
    // A merge needs a full backup as its base and differential or incremental ones after it; a
    // single row of any type is shown as it is.
    if (rows.size() > 1)
        for (int i = 0; i < rows.size(); ++i) {
            const TBackup &b = Backups.at(size_t(rows[i]));
            if (i == 0 && b.ThisBackupType != 1)
                throw EAssertionFailed(QStringLiteral("The first backup of a summary is no full backup, id=")
                                       + QString::number(b.id));
            if (i > 0 && b.ThisBackupType != 2 && b.ThisBackupType != 3)
                throw EAssertionFailed(
                    QStringLiteral("A later backup of a summary is no differential or incremental backup, id=")
                    + QString::number(b.id));
        }
    // The later lists are read first, so that the first one is read with
    // room for what they add: the merged list then never moves in memory.
    struct Later {
        PMassSourceFiles files;
        QString permissions, error;
        bool missing = false;
    };
    // later[i] belongs to rows[i + 1]; no rows or one row gives an empty vector.
    std::vector<Later> later(size_t(qMax<qsizetype>(0, rows.size() - 1)));
    qint64 spare = 0;
    for (size_t i = 0; i < later.size(); ++i) {
        const TBackup &b = Backups.at(size_t(rows[qsizetype(i) + 1]));
        // Stopping here leaves the remaining entries unfilled. The loop below stops at the same
        // backup or before it, so it does not reach them.
        later[i].missing = !qrLocate(qrBackups.get(), QStringLiteral("id"), {b.id});
        if (later[i].missing)
            break;
        LoadFilesListFromDB(cn, QStringLiteral("Backups"), QStringLiteral("FilesList"),
                            QStringLiteral("id=") + QString::number(b.id), later[i].files, later[i].permissions, false,
                            later[i].error);
        if (!later[i].error.isEmpty())
            break;
        // Later lists of 300 and 50 entries ask for room for 350 more, which covers the case where
        // every one of their entries is new.
        spare += qint64(later[i].files.size());
    }
    for (qsizetype r = 0; r < rows.size(); ++r) {
        const TBackup &b = Backups.at(size_t(rows[r]));
        // Counted before the checks, so the backup at which loading stops is included.
        ++ShownRows;
        const bool missing = r == 0 ? !qrLocate(qrBackups.get(), QStringLiteral("id"), {b.id}) : later[size_t(r - 1)].missing;
        if (missing) {
            error = QStringLiteral("The backup with id=") + QString::number(b.id)
                    + QStringLiteral(" was deleted from disk! Please close the window.");
            break;
        }
        if (r == 0) {
            LoadFilesListFromDB(cn, QStringLiteral("Backups"), QStringLiteral("FilesList"),
                                QStringLiteral("id=") + QString::number(b.id), ShownFilesList, ShownPermissions, false,
                                error, spare);
            if (!error.isEmpty()) {
                error = listError(error, b);
                break;
            }
            PrepareFirstBackupList(ShownFilesList, b.ThisBackupType, b.id);
            continue;
        }
        Later &l = later[size_t(r - 1)];
        if (!l.error.isEmpty()) {
            error = listError(l.error, b);
            break;
        }
        // The flag for the merge is set when the sources of both this backup and the first loaded
        // row are local.
        const bool local = GetSourceData_Type(b.SourceData) == ckLocal && SourceSeparator == QStringLiteral("\\");
        MergeLaterBackupList(ShownFilesList, ShownPermissions, l.files, l.permissions, b.id, local);
        FinalizeFilesList(l.files);
    }
    if (!rows.isEmpty()) {
        const TBackup &first = Backups.at(size_t(rows.first()));
        // The lookups above moved the query to other rows; this puts it back on the first shown
        // backup.
        qrLocate(qrBackups.get(), QStringLiteral("id"), {first.id});
        // An archive uses the backslash wherever it is stored; for other backups the separator
        // follows the kind of the chosen place.
        if (first.IsArchive != 0) {
            StorageSlesh = QStringLiteral("\\");
        } else {
            TMassStoragePath places;
            ParseStoragePaths(first.StoragePaths, places);
            const int place = PlaceIx_in >= 0 && PlaceIx_in < places.size() ? PlaceIx_in : 0;
            StorageSlesh = !places.isEmpty() && places[place].TypePath != ckLocal ? QStringLiteral("/")
                                                                                  : QStringLiteral("\\");
        }
        WhatDisplay = first.ThisBackupType == 4 ? QStringLiteral("ViewSync") : QStringLiteral("ViewBackup");
        if (ShownRows > 1)
            WhatDisplay += QStringLiteral("Summary");
    }
    // Indexes into the previous list would point at other entries now.
    CheckedIx.clear();
    return error;
}

void CountCheckedFiles(const PMassSourceFiles &files, const std::vector<qint64> &checkedIx, qint64 &count,
                       qint64 &size)
{
    count = 0;
    size = 0;
    if (checkedIx.empty())
        return;
    // Whether an element is at or below a checked one, worked out once per
    // element: parents come before their children in a files list, so one
    // pass in index order settles each from its parent; a parent that
    // comes later is looked up by walking.
    std::vector<signed char> below(files.size(), -1);
    // In below, -1 is not settled yet, 0 is outside and 1 is at or below a checked entry. Checked
    // indexes outside the list are skipped.
    for (qint64 ix : checkedIx)
        if (ix >= 0 && size_t(ix) < files.size())
            below[size_t(ix)] = 1;
    // Walks up the parents until a settled entry or a root, then gives the answer to the whole
    // path. If entry 5 has parent 9 and 9 has the checked parent 2, the path is 5 and 9 and both
    // become 1. A root without a mark gives 0, and the limit on the path length ends the walk if
    // parents form a loop.
    auto settle = [&](size_t i) {
        size_t walk = i;
        std::vector<size_t> path;
        signed char found = 0;
        for (;;) {
            if (below[walk] >= 0) {
                found = below[walk];
                break;
            }
            path.push_back(walk);
            const qint64 parent = files[walk].Parent_ix;
            if (parent < 0 || size_t(parent) >= files.size() || path.size() > files.size())
                break;
            walk = size_t(parent);
        }
        for (size_t p : path)
            below[p] = found;
        return found;
    };
    for (size_t i = 0; i < files.size(); ++i) {
        const TSourceFile &e = files[i];
        signed char in = below[i];
        // The parent's value is used when it comes earlier and is settled; settle handles the
        // rest, including roots.
        if (in < 0) {
            const qint64 parent = e.Parent_ix;
            in = (parent >= 0 && size_t(parent) < i && below[size_t(parent)] >= 0) ? below[size_t(parent)] : settle(i);
            below[i] = in;
        }
        if (in == 1 && e.IsEndNode && e.IsFile && e.ResultAction != 2) {
            ++count;
            size += e.Size;
        }
    }
}

void TBackupContentState::CountChecked()
{
    CountCheckedFiles(ShownFilesList, CheckedIx, CheckedFilesCount, CheckedSize);
}

void TBackupContentState::Release()
{
    FinalizeFilesList(ShownFilesList);
    for (const QString &file : std::as_const(TempFilesList)) {
        const QString host = platform::ToHostPath(file);
        if (host.isEmpty())
            continue;
        if (QFileInfo(host).isDir())
            RemoveFolderTree(host); // a private folder of entries unpacked for opening
        else if (QFile::exists(host))
            QFile::remove(host);
    }
    TempFilesList.clear();
    // A failing Close must not keep the query from being released below, nor reach the caller.
    try {
        if (qrBackups)
            qrBackups->Close();
    } catch (const std::exception &) {
    }
    qrBackups.reset();
}

QString CheckedCountText(qint64 checkedNodes, qint64 checkedSize, const QString &restoreButtonCaption)
{
    return Format(Tr(QStringLiteral("[870]Выбрано объектов: %d")), checkedNodes) + QStringLiteral(", ")
           + Tr(QStringLiteral("[95]Объем данных")) + QStringLiteral(": ") + FormatSize(2, 0, true, checkedSize)
           + QStringLiteral(".   ")
           + Format(Tr(QStringLiteral("[261]Для восстановления файлов кликните \"%s\"")), restoreButtonCaption);
}

QString FilesCaption(int rows)
{
    if (rows > 1)
        return Format(Tr(QStringLiteral("[157]Суммарный список файлов нескольких резервных копий (%d)")), rows);
    return Tr(QStringLiteral("[855]Список файлов резервной копии"));
}

QRect ContentWindowGeometry(const QSize &screen, int dpi)
{
    // At 96 DPI a 1920 x 1080 screen gives a frame at 10, 80 of 1860 x 980.
    return QRect(MyScale(10, dpi), MyScale(80, dpi), screen.width() - MyScale(60, dpi),
                 screen.height() - MyScale(100, dpi));
}

int BackupsPanelHeight(int rows, int windowHeight, int dpi)
{
    // At 96 DPI in a window 980 high, 3 rows need 163, below the limit of 392; 15 rows would need
    // 475 and get 392.
    return qMin(MyScale(rows * 26 + 85, dpi), int(std::trunc(windowHeight * 0.4)));
}
