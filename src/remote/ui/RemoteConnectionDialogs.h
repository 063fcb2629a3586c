#pragma once

// Puts the dialogs of the remote kinds into the table of connection dialogs
// (ui/ConnectionDialogs.h): FTP (2), SFTP (3, for any use), Yandex Disk (4),
// WebDAV (5) and Cloud Mail (6). Called once at program start.
void RegisterRemoteConnectionDialogs();
