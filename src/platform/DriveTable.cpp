#include "platform/DriveTable.h"

#include <QMutex>
#include <QMutexLocker>

namespace platform {

namespace {

QMutex g_lock;
bool g_loaded = false;
QList<DriveMapping> g_table;

DriveType typeFromText(const QString &t)
{
    const QString s = t.trimmed().toLower();
    if (s == QLatin1String("removable")) return DriveType::Removable;
    if (s == QLatin1String("network")) return DriveType::Network;
    if (s == QLatin1String("optical")) return DriveType::Optical;
    if (s.isEmpty() || s == QLatin1String("fixed")) return DriveType::Fixed;
    return DriveType::Unknown;
}

QString normalRoot(QString root)
{
    while (root.size() > 1 && root.endsWith(QLatin1Char('/')))
        root.chop(1);
    return root;
}

void ensureLoaded()
{
    if (g_loaded)
        return;
    g_table = ParseDriveMappings(qEnvironmentVariable("VARNOK_DRIVES"));
    g_loaded = true;
}

} // namespace

QList<DriveMapping> ParseDriveMappings(const QString &text)
{
    QList<DriveMapping> table;
    bool hasC = false;
    for (const QString &entry : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const int eq = entry.indexOf(QLatin1Char('='));
        if (eq != 1 || !entry.at(0).isLetter())
            continue;
        const QStringList parts = entry.mid(2).split(QLatin1Char('|'));
        if (parts.isEmpty() || !parts.at(0).startsWith(QLatin1Char('/')))
            continue;
        DriveMapping m;
        m.letter = entry.at(0).toUpper();
        m.hostRoot = normalRoot(parts.at(0));
        m.label = parts.value(1);
        m.type = typeFromText(parts.value(2));
        hasC = hasC || m.letter == QLatin1Char('C');
        table.append(m);
    }
    if (!hasC)
        table.prepend(DriveMapping{QLatin1Char('C'), QStringLiteral("/"), QString(), DriveType::Fixed});
    return table;
}

QList<DriveMapping> DriveMappings()
{
    QMutexLocker lock(&g_lock);
    ensureLoaded();
    return g_table;
}

void SetDriveMappings(const QList<DriveMapping> &table)
{
    QMutexLocker lock(&g_lock);
    g_table = table;
    g_loaded = true;
}

QString ToHostPath(const QString &windowsPath)
{
    if (windowsPath.startsWith(QLatin1Char('/')))
        return windowsPath; // already a host path
    if (windowsPath.size() < 2 || windowsPath.at(1) != QLatin1Char(':') || !windowsPath.at(0).isLetter())
        return {};
    const QChar letter = windowsPath.at(0).toUpper();
    QString rest = windowsPath.mid(2);
    rest.replace(QLatin1Char('\\'), QLatin1Char('/'));
    for (const DriveMapping &m : DriveMappings()) {
        if (m.letter != letter)
            continue;
        QString root = m.hostRoot == QLatin1String("/") ? QString() : m.hostRoot;
        if (rest.isEmpty() || rest == QLatin1String("/"))
            return root.isEmpty() ? QStringLiteral("/") : root;
        if (!rest.startsWith(QLatin1Char('/')))
            rest.prepend(QLatin1Char('/'));
        return root + rest;
    }
    return {};
}

QString FromHostPath(const QString &hostPath)
{
    if (!hostPath.startsWith(QLatin1Char('/')))
        return {};
    for (const QChar c : hostPath)
        if (c == QLatin1Char('\\') || c.unicode() < 32)
            return {};
    const DriveMapping *best = nullptr;
    const QList<DriveMapping> table = DriveMappings();
    for (const DriveMapping &m : table) {
        const bool isRoot = m.hostRoot == QLatin1String("/");
        const bool inside = isRoot || hostPath == m.hostRoot || hostPath.startsWith(m.hostRoot + QLatin1Char('/'));
        if (inside && (!best || m.hostRoot.size() > best->hostRoot.size()))
            best = &m;
    }
    if (!best)
        return {};
    QString rest = best->hostRoot == QLatin1String("/") ? hostPath : hostPath.mid(best->hostRoot.size());
    rest.replace(QLatin1Char('/'), QLatin1Char('\\'));
    if (rest.isEmpty())
        rest = QStringLiteral("\\");
    return QString(best->letter) + QLatin1Char(':') + rest;
}

} // namespace platform
