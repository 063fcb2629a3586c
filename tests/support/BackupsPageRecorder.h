#pragma once
// The controls beside the backups list, for tests of the list's logic:
// remembers the check page last shown and ignores the rest.
#include "catalogue/BackupsList.h"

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
