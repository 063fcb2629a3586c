/*
 * Locates the log folder of the service below the program folder and picks the latest logs out of
 * a given folder. Paths are built and returned in the form they came in; ToHostPath is used just
 * for reading the directories.
 */
#include "foundation/files/ServiceLogs.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/diagnostics/TraceLog.h"
#include "platform/DriveTable.h"

#include <QDir>
#include <algorithm>

namespace {

// The separator of a path: "/" in a host path, else "\".
QChar serviceLogsSeparator(const QString &path)
{
    return path.startsWith(QLatin1Char('/')) ? QLatin1Char('/') : QLatin1Char('\\');
}

} // namespace

QString ServiceLogsFolder()
{
    const QString service = GV.CurPath + QStringLiteral("BackupService");
    const QDir dir(platform::ToHostPath(service));
    const QStringList folders = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QString name = QStringLiteral("logs");
    if (!folders.contains(name)) {
        // Reached when there is no exact "logs", so that spelling wins even beside "Logs". With no
        // match the default stays, and the path returned may name a folder that does not exist.
        for (const QString &folder : folders)
            if (folder.compare(name, Qt::CaseInsensitive) == 0) {
                name = folder;
                break;
            }
    }
    return service + serviceLogsSeparator(service) + name;
}

QString ServiceLogPath(const QString &fileName)
{
    const QString folder = ServiceLogsFolder();
    return folder + serviceLogsSeparator(folder) + fileName;
}

void PrepareServiceLogs(const QString &folder, QStringList &list)
{
    try {
        list.clear();
        QString base = folder;
        const QChar separator = serviceLogsSeparator(base);
        if (!base.endsWith(separator))
            base += separator;
        const QDir dir(platform::ToHostPath(base));
        // The list is already empty here, so a missing folder gives no logs and no error.
        if (!dir.exists())
            return;
        QStringList names;
        for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden))
            if (name.endsWith(QLatin1String(".log"), Qt::CaseInsensitive))
                names << base + name;
        std::sort(names.begin(), names.end(),
                  [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
        // The names ascend, so dropping from the front keeps the last ones: of eight names the
        // first three go.
        while (names.size() > kServiceLogsInReport)
            names.removeFirst();
        list = names;
    } catch (const std::exception &e) {
        TraceLog(QStringLiteral("<<< QKUtilsSmt.PrepareServiceLogs, Error: ") + QString::fromUtf8(e.what()));
    }
}
