#pragma once
#include <QString>

#include "restore/BackupContentChain.h"

class QWidget;
class TBackupsModel;

// Opens the backup contents window for the focused row of the backups list
// ("View": the backup alone; "Summary": with the backups it is restored
// with), modally; an error of its Init is shown in an error box instead.
void ShowBackupContent(const TBackupsModel &list, TContentMode mode, const QString &columnSettings,
                       const QString &summaryCaption, QWidget *parent = nullptr);
