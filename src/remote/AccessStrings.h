#pragma once
#include <QString>
#include <optional>

// The access strings of saved remote connections (Connections.AccessParam):
// key=value pairs joined by "#", every key always present, in a fixed
// order, read back with GetVal (keys without regard to case). Passwords,
// pass phrases, private keys and the SFTP start folder are scrambled;
// tokens are stored as entered. Values cannot be escaped: a writer refuses
// a value that holds "#" or a line break with QKError, and the Check...
// functions give the same refusal as a text for the dialogs. The defaults
// below are those a new connection shows; a reader takes them for values
// that are empty or missing (but for the SFTP AuthType).

// How far the server's clock is ahead of the local clock (behind with
// ServerBehind): "" for none, else ["-"] + "hh:mm".
struct TTimeDifference {
    bool ServerBehind = false;
    int Hours = 0;   // 0-23
    int Minutes = 0; // 0-59
    bool IsZero() const { return Hours == 0 && Minutes == 0; }
};
// Zero gives the empty text, never "00:00". Raises QKError outside the ranges.
QString PackTimeDifference(const TTimeDifference &difference);
// Raises QKError for a text that is not of the form.
TTimeDifference ReadTimeDifference(const QString &text);

struct TFTPAccess {
    QString Address; // without "ftp://" and a trailing "/"
    QString Port = QStringLiteral("21");
    QString Login;
    QString Password;
    int Timeout = 15; // seconds, 1-500
    bool IsPassiveMode = true;
    QString ProxyHost; // empty: no proxy
    QString ProxyType = QStringLiteral("SOCKS5"); // or "SOCKS4"
    QString ProxyPort = QStringLiteral("1080");
    QString ProxyUsername;
    QString ProxyPassword;
    bool ProxyResolver = true; // names resolved through the proxy
    QString CodePage = QStringLiteral("UTF8"); // or "ANSI": code page of listings
    std::optional<int> BandWidth; // KB/s; none: no limit
    bool IsResume = false;
    TTimeDifference TimeDifference;
};

// Block and socket buffer sizes (KB) an SFTP connection may use.
constexpr int kSFTPBlockSizes[] = {32, 64, 96, 128, 160, 192, 224, 256};
constexpr int kSFTPSocketBufferSizes[] = {32, 64, 128, 160, 224, 256, 320, 384, 512, 640, 768, 960, 1024};
// The socket buffer a new connection shows when the dialog is opened for uploads.
constexpr int kSFTPSocketBufferSizeForUploads = 640;

enum SFTPAuthType { saPassword = 1, saPrivateKey = 2 };

struct TSFTPAccess {
    QString Address; // without "ssh://" or "sftp://" and a trailing "/"
    QString Port = QStringLiteral("22");
    QString Login;
    QString Password;
    int AuthType = saPassword; // a stored value other than "1", or none, reads as a private key
    QString PrivateKey;         // the key text, all its lines
    QString PrivateKeyPassword;
    QString Folder = QStringLiteral("/"); // start folder; "/" when left empty
    int Timeout = 20;
    QString CodePage = QStringLiteral("UTF8");
    bool IsResume = true;
    // 0: unset, written as the empty value (readers then take their own size).
    int BlockSize = 128;
    int SocketBufferSize = 64;
    TTimeDifference TimeDifference;
};

struct TYandexAccess {
    QString login;        // the account's login as the service reports it
    QString access_token; // as entered
    int getdate = 0;      // the day the token was obtained: days since 30 December 1899
};

// WebDAV (kind 5) and Cloud Mail (kind 6) share the form.
struct TWebDAVAccess {
    QString Address; // without a trailing "/"
    QString Port = QStringLiteral("443");
    QString AuthType = QStringLiteral("Basic"); // or "OAuth"
    QString Login;    // Basic only
    QString Password; // Basic only
    QString Token;    // OAuth only
    int Timeout = 15;
    TTimeDifference TimeDifference;
};

QString CheckFTPAccess(const TFTPAccess &access);
QString PackFTPAccess(const TFTPAccess &access);
TFTPAccess ParseFTPAccess(const QString &text);

QString CheckSFTPAccess(const TSFTPAccess &access);
QString PackSFTPAccess(const TSFTPAccess &access);
TSFTPAccess ParseSFTPAccess(const QString &text);

QString CheckYandexAccess(const TYandexAccess &access);
QString PackYandexAccess(const TYandexAccess &access);
TYandexAccess ParseYandexAccess(const QString &text);

// The writer keeps only the credentials of the chosen AuthType.
QString CheckWebDAVAccess(const TWebDAVAccess &access);
QString PackWebDAVAccess(const TWebDAVAccess &access);
TWebDAVAccess ParseWebDAVAccess(const QString &text);
