#pragma once
// The backup type and archive pages of the task editor without widgets: what
// each choice shows, hides, enables and forces.
#include <QString>

#include "taskeditor/NamingTemplates.h"

// The task's mode as the two radio buttons show it; a new task starts with neither.
enum class TBackupMode { None, Copies, Sync };

struct TBackupTypeView {
    QString description;       // the text under the two modes
    bool bevelVisible = false;
    bool copyTypesVisible = true;
    QString storagesTitle;     // the destination page's title and tree node
    bool forcePlainCopy = false;
    bool archivesEnabled = true; // the ZIP and 7z choices
    TCopyTypeControls copy;    // the copy-type rows (all hidden while synchronising)
    QString quotaSmallCaption; // the count of incremental or differential copies
    QString deleteSmallCaption;
};
TBackupTypeView BackupTypeView(TBackupMode mode, TCopyType type, bool secondScheduleOn);

struct TArchiveView {
    int subPage = 0;                // 0 plain copy, 1 ZIP, 2 7z
    bool zipPasswordEnabled = false; // password, its eye button, method box and their labels
    bool volumeSizeEnabled = false;
    bool sevenZipPasswordEnabled = false; // password, eye button, label and the file-name encryption
};
// archiveKind: akPlainCopy, akZip or ak7z.
TArchiveView ArchiveView(int archiveKind, bool zipEncrypt, bool splitVolumes, bool sevenZipEncrypt);
