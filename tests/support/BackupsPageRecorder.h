#pragma once
// The controls beside the backups list, for tests of the list's logic:
// remembers the check page last shown and ignores the rest.
#include "mainlists/BackupsList.h"
#include "mainlists/TaskTree.h"

class BackupsPageRecorder : public TBackupsPage {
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
