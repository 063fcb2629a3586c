#pragma once
#include <QList>
#include <QSize>
#include <QString>
#include <functional>

#include "restore/MovedBackupSearch.h"

class TBackupsModel;
class TBackupsPage;
struct TTask;

// The search window for moved backups as its opener needs it: shows the
// rows modally with the caption and size; true when it was closed with OK
// (the rows then tell what was found where).
using TSearchBackupFormOpener = std::function<bool(QList<TSearchBackup> &rows, const QString &caption, const QSize &size)>;
// The windowed program installs the window; without one nothing opens.
void SetSearchBackupFormOpener(TSearchBackupFormOpener opener);

// Offers the inaccessible places of the backups list to the search window
// (90 % of the main window's width, 80 % of its height) and, after OK,
// re-points every found place in the catalogue and in the list. When every
// row is then accessible, the check page goes back to its empty page.
// True when the window was closed with OK.
bool btnSpecifyLocationsClick(TBackupsModel &list, const TTask *task, TBackupsPage &page, int mainHeight, int mainWidth);
