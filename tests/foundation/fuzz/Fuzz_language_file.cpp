// The language file from any bytes: the load, then every language selected
// and the numbers of the file translated in it.
#include "foundation/i18n/PrlTranslate.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace {
// The engine reads a file by name; each input is written to the same one.
std::unique_ptr<QTemporaryDir> g_dir;
QString g_path;
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    g_dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/lng-fuzz-XXXXXX"));
    g_path = g_dir->filePath(QStringLiteral("qk.lng"));
    std::atexit([] { g_dir.reset(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    {
        QFile f(g_path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            __builtin_trap();
        f.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    TPrlTranslate engine;
    const QString error = engine.InitDictionary(g_path);
    QStringList langs;
    engine.GetLangIDs(&langs);
    const QStringList numbers = engine.DictNumbers().mid(0, 16);
    for (const QString &lang : langs) {
        engine.SetLangID(lang);
        for (const QString &n : numbers) {
            (void)engine.Translate(QLatin1Char('[') + n + QLatin1String("]x"), QString());
            (void)engine.Translate(QLatin1Char('[') + n + QLatin1Char(']'), lang);
        }
    }
    (void)engine.GetLangIDbyCODE(QStringLiteral("0409"));
    (void)error;
    return 0;
}
