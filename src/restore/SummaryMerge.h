#pragma once
#include <QString>

#include "foundation/stored/FilesList.h"

// The contents of several backups shown as one list: a full backup and the
// differential or incremental backups made after it. Each path shows its
// latest version; ix_link_SD of an end node names the backup (its id) that
// holds that version, so that a restore takes every entry from the right
// backup.

// Prepares the list of the first (oldest) backup of the window: every end
// node is linked to backupId, and in a full backup (backupType 1) an entry
// copied as new shows as unchanged, the state it has in that backup.
void PrepareFirstBackupList(PMassSourceFiles &shown, int backupType, int backupId);

// Lays a later backup's list over the shown one. Its end nodes replace the
// entries of the same path and kind (keeping their place in the tree) or
// are added below their folders, making missing folders (and roots) on the
// way; a folder that was an empty end node before becomes the parent of
// what is added below it, so that it is listed once. Written entries get
// ix_link_SD = backupId. When localPermissions is set, the permission
// lines the later entries name in laterPermissions are carried into
// shownPermissions (an equal line is reused) and the entries renamed to
// their "[n]" there. Lookups go by parent and name, so a merge costs the
// length of both lists whatever their order.
void MergeLaterBackupList(PMassSourceFiles &shown, QString &shownPermissions, const PMassSourceFiles &later,
                          const QString &laterPermissions, int backupId, bool localPermissions);
