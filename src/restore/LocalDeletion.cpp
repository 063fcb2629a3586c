/*
 * Deletes single local objects and reaches the share they may lie on, for code that removes
 * backups and leftovers. Program paths are first turned into host paths; the two deleting
 * functions go through DeletableHostPath, and an empty result from it stops them before the disk
 * is touched. Failures come back as text, where empty means success, except that a cancelled share
 * connection shows in the return value alone.
 */
#include "restore/LocalDeletion.h"

#include "foundation/files/DeleteOps.h"
#include "foundation/files/FolderOps.h"
#include "foundation/files/PathText.h"
#include "foundation/shares/NetworkConnect.h"
#include "platform/DriveTable.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

bool LocalObjectExists(const QString &path)
{
    // lstat looks at the link itself, so a link whose target is gone still counts as existing and
    // can be deleted.
    const QString host = platform::ToHostPath(DeletePrefixFS(path));
    struct stat st;
    return !host.isEmpty() && ::lstat(QFile::encodeName(host).constData(), &st) == 0;
}

bool ConnectShareWaiting(const QString &path, const QString &accessParam, const std::atomic<bool> &cancel,
                         QString &error)
{
    error.clear();
    auto *thread = new TNetworkConnectThread(true, path, accessParam, true, false);
    thread->Resume();
    QCoreApplication *app = QCoreApplication::instance();
    const bool mainThread = app && QThread::currentThread() == app->thread();
    while (!thread->IsFinishedThread) {
        if (cancel) {
            // Left to end on its own; the main thread's loop frees it.
            if (app && !mainThread)
                thread->moveToThread(app->thread());
            // The connection is made before isFinished is asked: a thread that ends between the
            // two steps is still freed, and a second deleteLater does no harm.
            QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
            if (thread->isFinished())
                thread->deleteLater();
            return false;
        }
        if (mainThread)
            QCoreApplication::processEvents();
        QThread::msleep(10);
    }
    thread->wait();
    error = thread->ErrorText;
    delete thread;
    return true;
}

void RemoveEmptyParentFolder(const QString &path)
{
    QString error;
    const QString parent = DeletableHostPath(ExtractFilePath(DeleteSlesh(DeletePrefixFS(path))), error);
    if (!parent.isEmpty())
        ::rmdir(QFile::encodeName(parent).constData()); // only an empty folder goes
}

QString DeleteLocalFile(const QString &path, int attempts)
{
    QString error;
    const QString host = DeletableHostPath(path, error);
    if (host.isEmpty())
        return error;
    const QByteArray name = QFile::encodeName(host);
    for (int i = 0; i < attempts; ++i) {
        if (i > 0)
            QThread::msleep(ulong(DeleteSettingsRef().retryPauseMs));
        struct stat st;
        if (::lstat(name.constData(), &st) != 0)
            return errno == ENOENT ? QString() : CodeErrorText(errno) + QStringLiteral(", ") + path;
        if (S_ISDIR(st.st_mode))
            return CodeErrorText(EISDIR) + QStringLiteral(", ") + path;
        // A file that vanished between lstat and unlink counts as deleted, like one that was
        // missing from the start.
        if (::unlink(name.constData()) == 0 || errno == ENOENT)
            return QString();
        error = CodeErrorText(errno) + QStringLiteral(", ") + path;
    }
    return error;
}
