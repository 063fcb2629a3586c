#include "foundation/diagnostics/InstallSettings.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "platform/DriveTable.h"

#include <QFile>
#include <QHash>
#include <QSettings>
#include <mutex>
#include <optional>
#include <sys/stat.h>

QString InstallSettingsFile()
{
    return platform::ToHostPath(GV.CurPath + QStringLiteral("VarnokBackup.conf"));
}

namespace {

// What tells a changed settings file from the one read before.
struct FileStamp {
    QString file;
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec changed{};

    bool operator==(const FileStamp &o) const
    {
        return file == o.file && exists == o.exists && device == o.device && inode == o.inode && size == o.size
               && changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec;
    }
};

FileStamp stampOf(const QString &file)
{
    FileStamp stamp{file};
    struct stat st {};
    if (::stat(QFile::encodeName(file).constData(), &st) == 0)
        stamp = {file, true, st.st_dev, st.st_ino, st.st_size, st.st_mtim};
    return stamp;
}

// The values read so far (empty: not in the file), for the file as stamped.
struct ReadValues {
    std::mutex lock;
    std::optional<FileStamp> stamp;
    QHash<QString, std::optional<QString>> values;
};
ReadValues g_read;

} // namespace

// Some settings are asked for on every stored text read: the file is parsed
// again only when it changed, not on every call.
QString InstallSetting(const QString &key, const QString &defaultValue)
{
    const QString file = InstallSettingsFile();
    if (file.isEmpty())
        return defaultValue;
    FileStamp stamp = stampOf(file);
    std::lock_guard guard(g_read.lock);
    if (g_read.stamp != stamp) {
        g_read.values.clear();
        g_read.stamp = std::move(stamp);
    }
    auto it = g_read.values.find(key);
    if (it == g_read.values.end()) {
        const QVariant v = QSettings(file, QSettings::IniFormat).value(QStringLiteral("Settings/") + key);
        it = g_read.values.insert(key, v.isValid() ? std::optional<QString>(v.toString()) : std::nullopt);
    }
    return it->value_or(defaultValue);
}

QString SevenZipLibraryPath()
{
    return InstallSetting(QStringLiteral("SevenZipLibrary"), QStringLiteral("/usr/lib/p7zip/7z.so"));
}
