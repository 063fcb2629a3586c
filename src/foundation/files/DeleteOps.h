#pragma once
#include <QString>
#include <atomic>
#include <functional>

// Deleting files and folder trees. Paths are in any program form (see
// platform/DriveTable.h). Both operations refuse an empty or relative path,
// the root of a disk or share and what RemovalRefusal refuses, and report
// failures as error texts, empty on success.

// Deletes a file or a whole folder tree, or moves it to the desktop trash
// (toRecycleBin, see DesktopTrash.h). Each attempt first empties the error;
// attempts are 10 ms apart, and the first one without error ends the call.
// Zero attempts do nothing.
void SHDelete(const QString &path, bool toRecycleBin, int attempts, QString &error);

// Deletes a folder with everything in it. A symbolic link in the tree is
// removed as a link and never followed; a folder on which another volume is
// mounted is not entered (and so stays). Read-only folders of our own are
// made writable first. The first failure is reported: "(code: n):
// message" or "DeleteFolder, RmDir: ..."; whenever the folder still stands
// at the end (cancelled too) the error is not empty. A missing folder is
// no error. Nothing is done when cancel is set at the start; once set
// during the walk nothing more is removed.
void DeleteFolder(const QString &folder, std::atomic<bool> &cancel, QString &error);

// DeleteFolder without a cancel; the error text, empty on success.
QString RemoveFolderTree(const QString &folder);

// What a caller adds to DeleteFolder's walk: the attempts per file (the
// folder holding a file is made writable for its owner after the first
// failed one, when it is ours), and a call after each file or link with
// its host path and the error of its last attempt (empty when it went).
struct DeleteFolderHooks {
    int fileAttempts = 1;
    std::function<void(const QString &hostPath, const QString &error)> fileDone;
};
void DeleteFolder(const QString &folder, std::atomic<bool> &cancel, QString &error, const DeleteFolderHooks &hooks);

// The text of a refused path: empty, relative or a root.
QString RefusedPathError(const QString &path);
// The one guard of every removal of a folder tree: why the host path must
// not be removed (empty, relative, "/", a mount point, the home folder, the
// program folder or a folder above one of them), empty when it may be.
QString RemovalRefusal(const QString &hostPath);
// The path in host form when it may be deleted; else empty, with error set.
QString DeletableHostPath(const QString &path, QString &error);

// Pauses and counts; tests shorten them and watch the walk.
struct DeleteSettings {
    int retryPauseMs = 10;
    int rmDirRetries = 3;
    // Called before each entry of the walk (tests set cancel here).
    std::function<void(const QString &hostPath)> beforeEntry;
};
DeleteSettings &DeleteSettingsRef();
