#pragma once
#include <QBuffer>
#include <QString>
#include <QStringList>
#include <functional>

#include "platform/BlockSocket.h"
#include "remote/FTPListingText.h"
#include "remote/FTPReply.h"

// The FTP client: one control connection kept open between operations and
// a data connection per listing or transfer (passive: EPSV over IPv6, else
// PASV; active: EPRT over IPv6, else PORT). Data connections are made only
// with the control connection's peer: a passive address naming another host
// is replaced (and traced), a port out of range refused; in active mode a
// connection from another address is not taken. Plain FTP only. All operations
// are synchronous and report through their results; ResultCode,
// ResultString and the sockets' error texts stay readable afterwards.

// Holder of the raw lines of the last LIST or MLSD reply.
class TFTPList {
public:
    QStringList Lines;
    void Clear() { Lines.clear(); }
};

// Takes the lines of a listing while it arrives (see TFTPSend::List).
class TFTPListingSink {
public:
    virtual ~TFTPListingSink() = default;
    virtual void Line(const QString &line) = 0;
    // The lines so far were read in the wrong code page: all lines come again from the first.
    virtual void Restart() = 0;
};

// The reply wait of a new client (ms); tests shorten it.
int &FTPSendDefaultTimeout();

// The bounds of one reply: a line, the lines and the bytes of a multi-line
// reply. A reply must also be complete within the client's Timeout.
constexpr qsizetype kFTPMaxReplyLine = 8 * 1024;
constexpr qsizetype kFTPMaxReplyLines = 2000;
constexpr qint64 kFTPMaxReplyBytes = 1024 * 1024;
// The largest listing taken (bytes); a larger one is refused, not held.
// Tests lower it.
qint64 &FTPListingLimit();

class TFTPSend {
public:
    TFTPSend();
    ~TFTPSend();
    TFTPSend(const TFTPSend &) = delete;
    TFTPSend &operator=(const TFTPSend &) = delete;

    platform::TBlockSocket Sock;  // control connection
    platform::TBlockSocket DSock; // data connection; carries the rate limits
    QString TargetHost;
    QString TargetPort = QStringLiteral("21");
    QString IPInterface; // local address of both sockets; empty: any
    QString UserName = QStringLiteral("anonymous");
    QString Password;    // "anonymous@" + the local host name
    QString Account;
    int Timeout;         // ms: each whole reply, each read of a transfer, an incoming active connection
    int ResultCode = 0;
    QString ResultString;
    QStringList FullResult;
    QBuffer DataStream;  // transfers when DirectFile is off; name lists (NLST)
    QString DataIP, DataPort;
    bool DirectFile = false;
    QString DirectFileName;
    bool CanResume = false;
    bool PassiveMode = true;
    bool ForceDefaultPort = false;
    bool ForceOldPort = false;
    bool BinaryMode = true;
    TFTPList FtpList;
    QString MyCodePage; // "UTF8" or "ANSI" (also when empty)
    QString MyFeat;
    QString SuccessIP; // the data address that worked after the server named another
    // Each command sent (Response false; PASS and ACCT with the argument
    // masked) and each reply line (Response true).
    std::function<void(bool Response, const QString &Value)> OnStatus;

    bool Login();
    bool Logout();
    int FTPCommand(const QString &Value);
    // The lines of a listing (not of a name list) go to FtpList.Lines and,
    // while they arrive, to sink; after a failure sink has had a part of them.
    bool List(const QString &Directory, bool NameList, TFTPListingSink *sink = nullptr);
    bool RetrieveFile(const QString &FileName, bool Restore);
    bool StoreFile(const QString &FileName, bool Restore);
    bool StoreUniqueFile();
    bool AppendFile(const QString &FileName);
    bool RenameFile(const QString &OldName, const QString &NewName);
    bool DeleteFile(const QString &FileName);
    qint64 FileSize(const QString &FileName);
    bool NoOp();
    bool ChangeWorkingDir(const QString &Directory);
    bool ChangeToParentDir();
    bool ChangeToRootDir();
    bool DeleteDir(const QString &Directory);
    bool CreateDir(const QString &Directory);
    QString GetCurrentDir();
    void Abort();
    void TelnetAbort();

private:
    int readResult();
    bool dataSocket();
    bool acceptDataSocket();
    bool passiveDataSocket();
    bool activeDataSocket();
    bool connectData(const QString &host);
    bool refuseData(const QString &text);
    bool storeData(const QString &command, const QString &FileName, qint64 restartPoint);
    QByteArray encode(const QString &text) const;
    QString decode(const QByteArray &bytes) const;
    void status(bool response, const QString &value);
};
