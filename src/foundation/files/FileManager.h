#pragma once
#include <QString>
#include <QStringList>
#include <functional>

// Showing folders and files in the desktop's file manager. A failure is
// shown with ErrorBox.

// How the file manager is reached; tests put recorders in place. Each
// returns an errno value, 0 on success.
struct FileManagerLauncher {
    // Opens a host folder (xdg-open).
    std::function<int(const QString &hostFolder)> openFolder;
    // Shows items given as file URLs selected in their folder
    // (org.freedesktop.FileManager1.ShowItems on the session bus).
    std::function<int(const QStringList &uris)> showItems;
};
FileManagerLauncher &FileManagerLauncherRef();

void OpenFolder(const QString &path);
// The item selected when the file (isFile) or folder exists; otherwise the
// folder part of the path is opened. Without a file manager that can
// select, the item's folder is opened.
void OpenFolderWithSelection(const QString &path, bool isFile);
