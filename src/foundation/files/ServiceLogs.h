#pragma once
#include <QString>
#include <QStringList>

// The folder of the background service's daily logs: program folder +
// "BackupService\logs"; when the host has that folder in another case
// ("Logs", "LOGS"), that folder.
QString ServiceLogsFolder();
// A file of that folder.
QString ServiceLogPath(const QString &fileName);

// Fills the list with the paths of the newest five "*.log" files of the
// folder (the extension in any case), oldest first: the service names its
// logs by date, so the names sort by age. An error is traced and leaves
// what the list had.
inline constexpr int kServiceLogsInReport = 5;
void PrepareServiceLogs(const QString &folder, QStringList &list);
