#pragma once
#include <QString>

#include "remote/ConnectionChecks.h"

// The SFTP connection dialog without its widgets (see FTPSettingsModel.h).

// How the connection will be used: the socket buffer a new one proposes
// and the transfer group's caption depend on it.
enum TTransferType { trDownload, trUpload, trUnknown };

struct TSFTPFields {
    QString Address;
    QString Port = QStringLiteral("22");
    QString Login;
    QString Password;
    bool UsePrivateKey = false;
    QString PrivateKey;
    QString PrivateKeyPassword;
    QString Folder = QStringLiteral("/");
    int Timeout = 20;
    QString CodePage = QStringLiteral("UTF8"); // empty: none selected
    bool IsResume = true;
    QString BlockSize = QStringLiteral("128");      // KB; empty: none selected
    QString SocketBufferSize = QStringLiteral("64"); // KB; empty: none selected
    QString TimeDifference;
    QString Description;
};

enum TSFTPField { sfNone, sfAddress, sfPort, sfLogin, sfPrivateKey, sfCodePage };

struct TSFTPCaptions {
    QString Address, Port, Login;
};

inline const QString kSFTPDefaultDescription = QStringLiteral("My SFTP Connection");

class TSFTPSettingsModel {
public:
    TSFTPFields Fields;
    QString Connection_in;
    TTransferType TransferType_in = trUnknown;
    QString DefaultDescription;

    void Load();
    static TSFTPFields FieldsOf(const QString &access, TTransferType transferType);
    TFieldCheck Check(const TSFTPCaptions &captions);
    QString Pack() const;
    QString Save(QString &error) const;
    // Connects over SSH (the host key checked against the recorded one) and
    // opens the SFTP session; no file is written.
    static TDialogBox Test(const QString &access);
};
