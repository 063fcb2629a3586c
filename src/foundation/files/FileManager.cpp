/*
 * Shows folders and items in the desktop's file manager through two replaceable calls that return
 * errno values. OpenFolderWithSelection first asks over D-Bus for the item to be selected and,
 * when that fails, opens its folder through xdg-open.
 */
#include "foundation/files/FileManager.h"

#include "foundation/diagnostics/Diagnostics.h"
#include "foundation/diagnostics/MessageBoxes.h"
#include "foundation/files/PathText.h"
#include "foundation/files/VolumePaths.h"
#include "platform/DriveTable.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>
#include <cerrno>

namespace {

int xdgOpen(const QString &hostFolder)
{
    // Success means that xdg-open was started; what it does afterwards is not observed.
    return QProcess::startDetached(QStringLiteral("xdg-open"), {hostFolder}) ? 0 : ENOENT;
}

int dbusShowItems(const QStringList &uris)
{
    QDBusInterface fm(QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
                      QStringLiteral("org.freedesktop.FileManager1"), QDBusConnection::sessionBus());
    // No service and an error reply both give ESRCH; the caller only tests for 0.
    if (!fm.isValid())
        return ESRCH;
    const QDBusMessage reply = fm.call(QStringLiteral("ShowItems"), uris, QString());
    return reply.type() == QDBusMessage::ErrorMessage ? ESRCH : 0;
}

void showFailure(int code)
{
    if (code != 0)
        ErrorBox(MySysErrorMessage(code));
}

} // namespace

FileManagerLauncher &FileManagerLauncherRef()
{
    // The order must match the members of FileManagerLauncher: openFolder, then showItems.
    static FileManagerLauncher launcher{xdgOpen, dbusShowItems};
    return launcher;
}

void OpenFolder(const QString &path)
{
    const QString host = platform::ToHostPath(path);
    showFailure(host.isEmpty() ? ENOENT : FileManagerLauncherRef().openFolder(QDir::cleanPath(host)));
}

void OpenFolderWithSelection(const QString &path, bool isFile)
{
    const QString normal = VolumeToNormal(path);
    const QString host = platform::ToHostPath(AddPrefixFS(normal));
    const QFileInfo info(host);
    // An item of the other kind counts as missing, so a folder passed with isFile leads to its
    // parent.
    if (host.isEmpty() || !(isFile ? info.isFile() : info.isDir())) {
        OpenFolder(ExtractFilePath(DeletePrefixFS(normal)));
        return;
    }
    // This failure is not shown, since opening the folder still follows; only that result reaches
    // the user.
    if (FileManagerLauncherRef().showItems({QUrl::fromLocalFile(info.absoluteFilePath()).toString()}) == 0)
        return;
    showFailure(FileManagerLauncherRef().openFolder(info.absolutePath()));
}
