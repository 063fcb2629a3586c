#pragma once
#include <QString>
#include <exception>

// Texts that deleting backups and deleting leftovers share.

// The message of any exception (QKError's own text, else what()).
QString ExceptionText(const std::exception &e);
// "[726]": the backup left the list only; its files are the user's to delete.
QString DeletedFromListOnlyText();
// "[1106]": the disk (or service) is not reachable.
QString DiskNotAccessibleText(const QString &disk);
// "[795]": the host is not reachable.
QString HostNotAccessibleText(const QString &host);
// "Warning: " + "[328]" deleted of total + "[721]" + the earlier error.
QString PartlyDeletedWarning(qint64 deleted, qint64 total, const QString &previousError);
