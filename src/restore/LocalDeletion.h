#pragma once
#include <QString>
#include <atomic>

// Local steps that deleting backups and deleting leftovers share.

// Whether something (a file, a folder or a link itself) stands at the program path.
bool LocalObjectExists(const QString &path);
// Connects the share of a UNC path with the access parameter's login and
// password on a connect thread, polling every 10 ms (on the main thread
// events are served meanwhile). False when cancel was set during the
// wait: the thread is then left to end on its own. error: the
// connection's error, empty on success.
bool ConnectShareWaiting(const QString &path, const QString &accessParam, const std::atomic<bool> &cancel,
                         QString &error);
// Removes the folder above path when it exists and is empty, never what
// is inside it (a copy being written there stays). Failures are ignored.
void RemoveEmptyParentFolder(const QString &path);
// Deletes a file or a link itself, never a folder, in up to attempts tries
// 10 ms apart. The path must pass DeletableHostPath. The error is
// "(code: n): message, " + the path; empty when it is gone.
QString DeleteLocalFile(const QString &path, int attempts);
