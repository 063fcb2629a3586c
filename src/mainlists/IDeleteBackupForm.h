#pragma once
#include <QList>
#include <QSize>
#include <QString>
#include <functional>
#include <memory>

// One row of the delete-backups window.
struct TDeleteBackup {
    int Backup_id = 0;
    quint8 ThisBackupType = 0;
    QString FullPath;    // the storage path of that row's destination
    QString FullPath_st; // as the backups list shows it
    quint8 IsArchive = 0;
    QString State_st;
    int ImageState = -1;
    QString Result_st;
};

// The delete-backups window as its caller sees it: the caller sets the
// inputs and the rows, shows it modally and reads btnYesPressed_out.
class IDeleteBackupForm {
public:
    virtual ~IDeleteBackupForm() = default;
    int task_id_in = -1;
    bool AutoDelete_in = false;
    bool isDeleteInAccessible_in = false;
    bool chkDeleteBackupsFromDisk = false;
    QList<TDeleteBackup> vt;
    QSize size;               // the window's size
    bool btnYesPressed_out = false;
    virtual void ShowModal() = 0;
};
// The windowed program registers the window's maker; without one nothing is deleted.
using DeleteBackupFormMaker = std::function<std::unique_ptr<IDeleteBackupForm>()>;
void SetDeleteBackupFormMaker(DeleteBackupFormMaker maker);
