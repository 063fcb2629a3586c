#pragma once
// The add menus of the task editor that offer the connection kinds: the
// local item, the servers (FTP, SFTP, WebDAV) and the cloud services, which
// only the Russian interface offers.
#include <QList>
#include <QString>
#include <functional>

class QAction;
class QMenu;

// The kind's name inside a menu caption ("FTP", "SFTP (SSH)", ...).
QString RemoteKindName(int kind);

// Fills menu: localCaption, a separator, serverPattern ("%s") for each
// server kind, then a separator and cloudPattern for each cloud kind, both
// visible only in the Russian interface. Each item carries its kind as data
// and calls pick with it. Returns the items in order (separators included).
QList<QAction *> FillKindMenu(QMenu *menu, const QString &localCaption, const QString &serverPattern,
                              const QString &cloudPattern, const std::function<void(int kind)> &pick);
