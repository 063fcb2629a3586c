#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

#include "foundation/stored/Records.h"
#include "remote/ListableName.h"

// What the clients of the remote kinds (FTP, SFTP, Yandex Disk, WebDAV and
// Cloud Mail) share: resolving an access string, the texts of their
// failures, the listing entries, the listing dump "task_dir.txt" and the
// context a failed apply leaves for the error report.

class QObject;

// An access string, or a saved connection's reference "@" + id + ";",
// resolved to the stored access string (empty when there is no such row).
QString ResolveAccessString(const QString &settings);

// The access string with the values of its secret keys (FTPpassword,
// ProxyPassword, SFTPpassword, PrivateKey, PrivateKeyPassword, Password,
// Token, access_token; any case) replaced by asterisks, whole up to the next "#".
QString MaskAccessSecrets(const QString &access);

// Called when applying an access string failed: puts
// clientName + ", " + settingsName + "=" + the masked access string + " "
// in front of the critical error's hidden text, then raises QKError with
// the message.
[[noreturn]] void RaiseApplyError(const QString &clientName, const QString &settingsName,
                                  const QString &access, const QString &message);

// A platform message on one line: each line break (CR LF, CR or LF) replaced.
QString OneLineError(const QString &message, const QString &replacement = QStringLiteral(". "));
// A server's own text (a reply, a status line, a body) as errors and trace
// lines quote it: on one line (control characters become blanks), at most
// kServerQuoteChars characters, "..." where it was cut. The bytes form
// decodes only the head of a large body.
constexpr qsizetype kServerQuoteChars = 300;
QString ServerQuote(QStringView text);
QString ServerQuote(const QByteArray &utf8);
// "ResponseCode: " + code, and ", ResponseText=" + the reply text (quoted
// as above).
QString ResponseCodeText(int code);
QString ResponseTextPart(const QString &text);

// The translated "[535]" text: the connection to the kind's server was lost.
// The kind's word: "FTP", "SSH", or the translated "[501]" for Cloud Mail.
QString ConnectionLostText(int connectionKind);

// Removes the entries whose names are not listable; a name other than ""
// "." or ".." is written to the trace log.
void DropDotEntries(QList<TNetRec> &files);

// The deepest folder level below the root that a recursive walk (delete,
// scan, browse) enters: a server that lists a folder inside itself for ever
// ends there.
constexpr int kRemoteWalkMaxDepth = 256;
// The most links to folders a walk follows along one path: one more is
// passed over with its warning.
constexpr int kRemoteMaxLinksAlongPath = 8;
// The levels of a remote path: "/" 0, "/a" 1, "/a/b/" 2.
int RemotePathDepth(const QString &path);
// The translated error of a folder below that level.
QString RemoteTooDeepText(const QString &folder);

// The listing dump "task_dir.txt" in the working folder, replaced each time;
// failures to write it are ignored. Lines end in CR LF, UTF-8 (the host's
// code page).
QString ListingDumpPath();
void WriteListingDump(const QStringList &lines);
// The FTP layout: the login's FEAT reply, the listing command, 66 "-", the
// folder, an empty line, then the raw line of every entry.
QStringList FTPListingDumpLines(const QString &feat, const QString &command, const QString &folder,
                                const QList<TNetRec> &files);
// The SFTP layout: the folder, an empty line, the raw line of every entry.
QStringList SFTPListingDumpLines(const QString &folder, const QList<TNetRec> &files);
// The Yandex Disk and WebDAV layout: the folder, an empty line, the raw reply.
QStringList HTTPListingDumpLines(const QString &folder, const QString &originalListing);

// Remote paths ("/"-separated): without one trailing "/" (but "/"), the
// parent folder ("/" at the top), the last part.
QString RemoteWithoutTrailingSlash(const QString &path);
QString RemoteParentFolder(const QString &path);
QString RemoteNameOf(const QString &path);

// How a name stands in a listing: listed as spelt, listed only in another
// case (the server must then confirm the spelling), or not listed.
enum class ListedName { Exact, CaseOnly, Absent };
ListedName FindListedName(const QList<TNetRec> &files, const QString &name);

// What a caller may add to the depth-first deletion: its own cancel test
// (beside the Cancel flag) and a call after each file or link with its
// path and the error of its removal (empty when it went).
struct RemoteTreeHooks {
    std::function<bool()> cancelled;
    std::function<void(const QString &path, const QString &error)> fileDone;
};

// What the depth-first deletion of FTP and SFTP asks of its client.
struct RemoteTreeOps {
    RemoteTreeHooks hooks;
    std::function<QString(const QString &folder, QList<TNetRec> &files)> list; // error text
    std::function<bool(const QString &folder)> isGone; // after a failed listing: the folder is not there
    std::function<QString(const QString &path)> removeFile;   // files and links
    std::function<QString(const QString &folder)> removeFolder;
};
// RemoteTreeOps::list through a listing holder (TFTPListClass, TSFTPListClass).
template <class ListClass, class Client>
std::function<QString(const QString &, QList<TNetRec> &)> RemoteListOp(Client &client)
{
    return [&client](const QString &folder, QList<TNetRec> &files) {
        ListClass listing;
        const QString error = listing.List(client, folder);
        files = listing.Files;
        return error;
    };
}
// Deletes the folder's contents depth first, and the folder itself with
// DeleteItself. Links are deleted, never entered (that would delete what
// they lead to). A failure is kept (the last one met) and the folders above
// it stay; a folder that cannot be listed gives its error unless it is
// gone; a folder more than kRemoteWalkMaxDepth levels below Folder is not
// entered (an error). Stops when *Cancel is set.
void DeleteRemoteTree(const RemoteTreeOps &ops, const QString &Folder, bool DeleteItself, QString &ErrorText,
                      const bool *Cancel);

// Progress of an HTTP transfer: reading or writing, bytes moved so far.
enum TWorkMode { wmRead, wmWrite };
using TProgressEvent = std::function<void(QObject *sender, TWorkMode mode, qint64 workCount)>;
