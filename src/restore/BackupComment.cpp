/*
 * Prompts for the note of the focused backup, handing the current one to the input box, and stores
 * a changed note in the list's record and in the Backups row of the catalogue.
 */
#include "restore/BackupComment.h"

#include "mainlists/BackupsList.h"
#include "catalogue/engine/RunSQLite.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/diagnostics/MessageBoxes.h"
#include "foundation/text/StrUtils.h"
#include "foundation/text/Translate.h"

bool EditBackupComment(TBackupsModel &list)
{
    TVTNode *node = list.FocusedNode();
    if (!node)
        return false;
    TBackup &backup = TBackupsModel::BackupNode(node)->backup;
    QString note;
    int result = kBoxResultCancel;
    bool check = false;
    MyInputBox(Tr(QStringLiteral("[307]Введите значение в поле ввода.")), Tr(QStringLiteral("[1086]Примечание")),
               backup.BackupComment, note, result, false, check);
    // An unchanged note is treated like Cancel, so no statement runs and no row is repainted.
    if (result != kBoxResultOk || note == backup.BackupComment)
        return false;
    // This is a reference into the node's data, so the list has the new note when the node is
    // repainted.
    backup.BackupComment = note;
    RunSQLite(GV.cnSQLite,
              QStringLiteral("UPDATE Backups SET BackupComment=") + InQuote(note) + QStringLiteral(" WHERE id=")
                  + QString::number(backup.id),
              true, true);
    list.RepaintNode(node);
    return true;
}
