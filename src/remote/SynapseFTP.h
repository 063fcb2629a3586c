#pragma once
#include <QList>
#include <QString>

#include "foundation/stored/Records.h"
#include "foundation/text/DateTime.h"
#include "remote/RemoteClient.h"

class TFTPSend;

// The FTP member of the common remote-client set: listing one folder into
// entries, applying an access string, and the routines every FTP user calls.
// Errors come back as texts, empty on success.

class TFTPListClass {
public:
    QList<TNetRec> Files;
    // Lists the folder into Files (emptied first); the error text, empty on success.
    QString List(TFTPSend &FTPClient, const QString &FTPFolder);
    // The listing dump "task_dir.txt" of the last listing.
    void SaveListingToFile(const TFTPSend &FTPClient, const QString &Dir) const;
};

// Configures the client from an access string or an "@" reference; raises
// QKError (with the masked access string in the error context) on failure.
void SetSynapseFTPsettings(TFTPSend &FTPClient, const QString &FTPsettings);
// The error text of the last operation: the last reply when it was not 2xx
// and the sockets' error texts, ending in ".".
QString GetFTPErrorString(const TFTPSend &FTPClient);
// Whether the file or folder exists, by listing its parent (which becomes
// the working folder). A name that differs only in case counts when the
// server confirms that spelling.
bool FTPObjectExists(TFTPSend &FTPClient, const QString &Path, QString &ErrorText);
bool TryGetFileSize(TFTPSend &FTPClient, const QString &Path);
// By MDTM when the server has it, else from the parent's listing.
void GetModifiedDate(TFTPSend &FTPClient, const QString &Path, TDateTime &ModifDate, QString &ErrorText);
// "SITE CHMOD" (when Permission is given) and "MFMT" (when the date is).
QString SetAttrs_SynapseFTP(TFTPSend &FTPClient, const QString &FileName, const QString &Permission,
                            TDateTime ModifDate);
// Deletes the folder's contents depth first, and the folder itself with
// DeleteItself. Links are deleted, never entered. Stops when *Cancel is set.
void SynapseFTPDeleteDirRecur(TFTPSend &FTPClient, const QString &Folder, bool DeleteItself, QString &ErrorText,
                              const bool *Cancel, const RemoteTreeHooks &hooks = {});
// Ends the connection, ignoring failures.
void SynapseFTP_CloseConnect(TFTPSend &FTPClient);
