/*
 * Decides which backups the contents window opens with and collects their ids as a comma-joined
 * text. PrepareBackupContent picks the rows by the focused backup's type and the mode, and passes
 * them through TBackupContentChain, which asks for the archive password before it appends an id.
 * Passwords answered rightly are kept in the chain's accepted list, so backups with the same
 * password ask once. The ids are then checked against the catalogue, and the inputs are filled
 * after that check has passed.
 */
#include "restore/BackupContentChain.h"

#include "mainlists/BackupsList.h"
#include "catalogue/engine/BlobText.h"
#include "catalogue/engine/RunSQLite.h"
#include "catalogue/engine/SQLiteQuery.h"
#include "foundation/diagnostics/MessageBoxes.h"
#include "foundation/files/PathText.h"
#include "foundation/text/Translate.h"

bool AskArchivePassword_IfNeeded(const TBackup &backup, QStringList &accepted)
{
    if (backup.ArchivePassword.isEmpty() || accepted.contains(backup.ArchivePassword))
        return true;
    TMassStoragePath places;
    ParseStoragePaths(backup.StoragePaths, places);
    QString name;
    if (!places.isEmpty()) {
        const TStoragePath &first = places.first();
        // The name is for the prompt alone and stays empty without a storage place. Local paths
        // are split at the backslash, the others at the slash.
        name = ExtractFileNameCustom(first.FullPath, first.TypePath == ckLocal ? QStringLiteral("\\") : QStringLiteral("/"));
    }
    QString typed;
    int result = kBoxResultCancel;
    bool check = false;
    MyInputBox(Tr(QStringLiteral("[362]Архив был защищен паролем при создании")) + QStringLiteral("\r\n") + name
                   + QStringLiteral("\r\n\r\n") + Tr(QStringLiteral("[263]Введите пароль")),
               Tr(QStringLiteral("[213]Открыть")), QString(), typed, result, false, check, QString(), true);
    if (result != kBoxResultOk || typed.isEmpty())
        return false;
    if (typed != backup.ArchivePassword) {
        WarningBox(Tr(QStringLiteral("[572]Пароль введен неверно")));
        return false;
    }
    accepted.append(typed);
    return true;
}

bool TBackupContentChain::AddBackupToList(const TBackup &backup)
{
    if (!AskArchivePassword_IfNeeded(backup, Accepted))
        return false;
    // The comma goes in front of later ids, so the text has no trailing one; allBackupsStillThere
    // relies on that when it counts commas.
    if (!ids_.isEmpty())
        ids_ += QLatin1Char(',');
    ids_ += QString::number(backup.id);
    return true;
}

bool TBackupContentChain::SearchAndAdd_FullBackup(int fullId, bool &refused)
{
    refused = false;
    const TBackupNode *full = list_.FindTopRow(fullId);
    if (!full)
        return false;
    // Both failures return false, so refused tells a password refusal from an absent row.
    // PrepareBackupContent shows its error box for the absent row alone.
    refused = !AddBackupToList(full->backup);
    return !refused;
}

namespace {

QString fullBackupMissingText(int fullId, const QString &kind)
{
    return QStringLiteral("Full Backup with id=") + QString::number(fullId)
           + QStringLiteral(" not found. Files cannot been restored! Please delete this ") + kind + QStringLiteral(" backup.");
}

// Adds every top row that passes, in list order; false at a refused password.
bool addTopRows(const TBackupsModel &list, TBackupContentChain &chain, const std::function<bool(const TBackup &)> &take)
{
    for (int i = 0; i < list.TopCount(); ++i) {
        const TBackup &b = TBackupsModel::BackupNode(list.Top(i))->backup;
        if (take(b) && !chain.AddBackupToList(b))
            return false;
    }
    return true;
}

// Whether the catalogue still holds every listed backup; a statement that
// fails skips the check.
bool allBackupsStillThere(TSQLiteConnection *cn, const QString &ids)
{
    std::unique_ptr<TSQLiteQuery> qr;
    if (!RunSQLite(cn, QStringLiteral("select id from Backups where id IN (") + ids + QLatin1Char(')'), true, qr, false, false)
        || !qr)
        return true;
    int rows = 0;
    for (; !qr->Eof(); qr->Next())
        ++rows;
    // A list of n ids has n - 1 commas: "3,5,9" has two, so three rows are expected. IN yields one
    // row per matching id, so the ids must be distinct for the numbers to agree.
    return rows == ids.count(QLatin1Char(',')) + 1;
}

TStoragePath syncDestination(TSQLiteConnection *cn, int id)
{
    std::unique_ptr<TSQLiteQuery> qr;
    RunSQLite(cn, QStringLiteral("select StoragePaths from Backups where id=") + QString::number(id), true, qr, true, false);
    TMassStoragePath places;
    // A row that was not read, or one without places, yields an empty TStoragePath.
    if (qr && !qr->Eof())
        ParseStoragePaths(BLOB_to_TEXT(*qr, QStringLiteral("StoragePaths")), places);
    return places.isEmpty() ? TStoragePath() : places.first();
}

} // namespace

bool PrepareBackupContent(const TBackupsModel &list, TContentMode mode, const QString &columnSettings,
                          const QString &summaryCaption, TSQLiteConnection *cn, TBackupContentInputs &inputs)
{
    TVTNode *node = list.FocusedNode();
    if (!node)
        return false;
    const TBackupNode *row = TBackupsModel::BackupNode(node);
    const TBackup &focused = row->backup;
    const bool summary = mode == TContentMode::Summary;
    TBackupContentChain chain(list);
    bool refused = false;
    switch (focused.ThisBackupType) {
    case 1:
        if (!chain.AddBackupToList(focused))
            return false;
        // A full backup's summary takes the differential and incremental backups that name it in
        // Backup_id_full.
        if (summary && !addTopRows(list, chain, [&](const TBackup &b) {
                return (b.ThisBackupType == 2 || b.ThisBackupType == 3) && b.Backup_id_full == focused.id;
            }))
            return false;
        break;
    case 2:
    case 3: {
        if (!summary) {
            if (!chain.AddBackupToList(focused))
                return false;
            break;
        }
        if (!chain.SearchAndAdd_FullBackup(focused.Backup_id_full, refused)) {
            if (!refused)
                ErrorBox(fullBackupMissingText(focused.Backup_id_full, focused.ThisBackupType == 2
                                                                           ? QStringLiteral("differential")
                                                                           : QStringLiteral("incremental")));
            return false;
        }
        // A differential backup needs itself next to its full one. An incremental one needs the
        // increments of the same full backup up to itself: with full backup 10 and increments 11,
        // 12 and 13, focusing 12 adds 10, 11 and 12 and leaves out 13.
        const bool added = focused.ThisBackupType == 2
                               ? chain.AddBackupToList(focused)
                               : addTopRows(list, chain, [&](const TBackup &b) {
                                     return b.ThisBackupType == 3 && b.Backup_id_full == focused.Backup_id_full
                                            && b.id <= focused.id;
                                 });
        if (!added)
            return false;
        break;
    }
    default:
        if (!chain.AddBackupToList(focused))
            return false;
        break;
    }
    // The list may be older than the catalogue, so a backup deleted meanwhile would be missing
    // from the window's rows; the user is asked to refresh first.
    if (!allBackupsStillThere(cn, chain.Ids())) {
        WarningBox(QStringLiteral("Please refresh the list of backups and try again."));
        return false;
    }
    // The inputs are written from here on, so a false return above leaves the caller's struct
    // untouched.
    inputs = TBackupContentInputs();
    inputs.backups_st_in = chain.Ids();
    inputs.PlaceIx_in = row->placeIndex;
    inputs.lblSummary = summary ? summaryCaption : QString();
    inputs.vtBackups_ColumnSettings_in = columnSettings;
    inputs.IsSync = focused.ThisBackupType == 4;
    if (inputs.IsSync)
        inputs.DestinationFolder_in = syncDestination(cn, focused.id);
    return true;
}
