#pragma once
#include <QList>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

#include "foundation/stored/Records.h"
#include "foundation/stored/StoredTexts.h"

// What the remote folder browser asks of a client, the same for every
// remote kind: apply an access string, connect where the kind has a
// connection step, list one folder, tell whether the link still holds,
// make a folder. Each step writes its lines to the work log. Runs on the
// browser's worker thread; Cancel is read after each client call.

using NetLogFn = std::function<void(const QString &text, bool isError)>;

class TNetBrowseClient {
public:
    virtual ~TNetBrowseClient() = default;
    NetLogFn Log;
    const std::atomic<bool> *Cancel = nullptr;
    bool Diagnostic = false; // write the raw listing to "task_dir.txt"

    // "FTP", "SSH", or the kind's translated name.
    virtual QString KindName() const = 0;
    // Raises QKError when the access string cannot be applied.
    virtual void Apply(const QString &access) = 0;
    // The server named in the "[309]" line.
    virtual QString Address() const = 0;
    // The folder listed first when the opener gives none.
    virtual QString DefaultFolder() const { return QStringLiteral("/"); }
    // Logs its failure in red and returns false.
    virtual bool Connect() = 0;
    // The entries of the folder, or the red "[15]" line's text.
    virtual QString List(const QString &folder, QList<TNetRec> &files) = 0;
    // After a failed listing: the red line saying the link is lost, empty
    // while it holds. `expanding` gives the shorter text of the expansion.
    virtual QString LinkLost(bool expanding) = 0;
    // The error text, empty on success.
    virtual QString CreateFolder(const QString &path) = 0;
    virtual void Close() = 0;
    // Aborts a call in progress from another thread, where the client can.
    virtual void Abort() {}

protected:
    bool cancelled() const { return Cancel && *Cancel; }
};

// The client of the kind (2 FTP, 3 SFTP, 4 Yandex Disk, 5 WebDAV, 6 Cloud
// Mail); null for another kind.
std::unique_ptr<TNetBrowseClient> MakeNetBrowseClient(int dataType);

// The FTP log line of a status message: "<-" replies, "->" commands; a
// line holding "PASS" becomes "PASS " and a star for each of its characters.
QString FTPStatusLine(bool response, const QString &value);

// Connect and list the first folder, with the log lines of each step.
// `folder` is the opener's root folder, else the client's default. Returns
// whether `files` holds the listing (false also when cancelled).
bool NetBrowseConnectAndList(TNetBrowseClient &client, const QString &access, const QString &rootFolder,
                             QString &folder, QList<TNetRec> &files);
// Lists a folder being expanded; logs the failure and a lost link, or the
// "[46]" line. Returns whether `files` holds the listing.
bool NetBrowseExpand(TNetBrowseClient &client, const QString &folder, QList<TNetRec> &files);
