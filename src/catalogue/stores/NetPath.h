#pragma once
#include <QString>

// The display form of a remote place (kinds 2 to 6): "ftp://host:21/dir",
// "sftp://host/dir", "Yandex.Disk (login):/dir", "WebDAV (host):/dir",
// "Cloud Mail (login):/dir"; empty for other kinds. Settings "@" + id + ";"
// are read from that saved connection.
QString GetNetPath(int dataType, const QString &settings, const QString &path, bool withPort);
