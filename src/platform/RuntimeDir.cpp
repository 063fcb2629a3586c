#include "platform/RuntimeDir.h"

#include <QDir>
#include <QFile>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

QString RuntimeDir()
{
    QString dir = qEnvironmentVariable("VARNOK_RUNTIME_DIR");
    if (dir.isEmpty())
        dir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (dir.isEmpty())
        dir = QStringLiteral("/tmp/varnok-%1").arg(getuid());
    if (!QDir(dir).exists()) {
        QDir().mkpath(dir);
        ::chmod(QFile::encodeName(dir).constData(), 0700);
    }
    return dir;
}

} // namespace platform
