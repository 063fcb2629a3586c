/*
 * Builds the texts that tell of a missing backup, volume or disk, and tests whether a file or
 * folder stands at a path.
 */
#include "restore/RestoreDriverSupport.h"

#include "foundation/files/PathText.h"
#include "foundation/text/MessageFormat.h"
#include "foundation/text/Translate.h"
#include "platform/DriveTable.h"

#include <QFileInfo>

QString RestoreQuoted(const QString &s)
{
    return QLatin1Char('"') + s + QLatin1Char('"');
}

QString BackupMissingText(const QString &path)
{
    return Format(Tr(QStringLiteral("[290]Резервная копия \"%s\" недоступна. Убедитесь в ее наличии на диске.")),
                  path);
}

QString VolumeMissingText(const QString &volume)
{
    return Format(Tr(QStringLiteral("[10050]Резервная копия \"%s\" недоступна. Убедитесь в ее существовании на диске.")),
                  volume);
}

// Takes any path on the disk; the message names only the disk part that ExtractDisk gives.
QString DiskMissingText(const QString &path)
{
    return Format(Tr(QStringLiteral("[1106]Диск \"%s\" недоступен.")), ExtractDisk(path));
}

// The path is converted to its host form first, and one without a host form counts as absent. A
// folder at the path gives false.
bool HostFileExists(const QString &path)
{
    const QString host = platform::ToHostPath(path);
    return !host.isEmpty() && QFileInfo(host).isFile();
}

bool HostFolderExists(const QString &path)
{
    const QString host = platform::ToHostPath(path);
    return !host.isEmpty() && QFileInfo(host).isDir();
}
