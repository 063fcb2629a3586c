#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

TestDir::TestDir() : dir_(QDir::tempPath() + QStringLiteral("/varnok-test-XXXXXX")) {}

QString TestDir::write(const QString &name, const QByteArray &data) const
{
    const QString p = file(name);
    QDir().mkpath(QFileInfo(p).absolutePath());
    QFile f(p);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(data);
    return p;
}

QByteArray TestDir::read(const QString &name) const
{
    QFile f(name.startsWith(QLatin1Char('/')) ? name : file(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString ProgramDir() { return qEnvironmentVariable("VARNOK_PROGRAM_DIR"); }
QString TestBinDir() { return qEnvironmentVariable("VARNOK_TEST_BIN"); }
