#pragma once
#include "catalogue/BackupsList.h"
#include "catalogue/TaskTree.h"

// The backups page of the main window reduced to the page of the check
// panel it was last asked to show.
class CheckPageRecorder : public TBackupsPage {
public:
    void SaveColumns() override {}
    void ShowSyncColumns() override {}
    void ApplyStoredColumns(const QString &) override {}
    void SetHeaderMenu(bool) override {}
    void SetCountText(const QString &) override {}
    void SetCheckButtonHint(const QString &) override {}
    void SetCheckPage(const QString &pageName) override { checkPage = pageName; }
    QString checkPage;
};

// The backup task "Docs" (full copies) of the given id, as the backups page focuses it.
inline TTask DocsBackupTask(int id)
{
    TTask t;
    t.id = id;
    t.name = QStringLiteral("Docs");
    t.TaskType = 1;
    t.BackupType = 1;
    return t;
}
