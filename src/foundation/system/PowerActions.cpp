/*
 * Keeps the table of actions with their translated titles, and tells from the kernel's power
 * supply files whether the machine runs on battery. SetActionsPC_mass must run before
 * GetActionTitle can find anything, and again after a change of language, because the titles are
 * translated at the moment the table is filled. BatteryInfo reads the files below PowerSupplyRoot
 * afresh at each call.
 */
#include "foundation/system/PowerActions.h"

#include "foundation/text/MessageFormat.h"
#include "foundation/text/Translate.h"

#include <QDir>
#include <QFile>

QList<TActionPC> ActionsPC_mass;

void SetActionsPC_mass()
{
    ActionsPC_mass = {
        {QString(), QString()},
        {QStringLiteral("logoff"), Tr(QStringLiteral("[406]Выйти из системы"))},
        {QStringLiteral("reboot"), Tr(QStringLiteral("[445]Перезагрузить ПК"))},
        {QStringLiteral("shutdown"), Tr(QStringLiteral("[467]Выключить ПК"))},
        {QStringLiteral("sleep"), Tr(QStringLiteral("[622]Спящий режим"))},
        {QStringLiteral("close"), Tr(QStringLiteral("[1009]Закрыть программу"))},
    };
}

QString GetActionTitle(const QString &value)
{
    for (const TActionPC &a : ActionsPC_mass)
        if (a.Value == value)
            return a.Title;
    return QString();
}

// Hands out a reference to one static string, so assigning to the result redirects later
// BatteryInfo calls.
QString &PowerSupplyRoot()
{
    static QString root = QStringLiteral("/sys/class/power_supply");
    return root;
}

namespace {

// A file that cannot be opened gives an empty string, which equals none of the values compared
// below and fails as a number.
QString readValue(const QString &supply, const char *name)
{
    QFile f(supply + QLatin1Char('/') + QLatin1String(name));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).trimmed() : QString();
}

} // namespace

quint8 BatteryInfo(int threshold, QString &text)
{
    text.clear();
    bool mainsOnline = false, mainsOffline = false, discharging = false;
    int charges = 0, chargeSum = 0;
    const QDir root(PowerSupplyRoot());
    for (const QString &name : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System)) {
        const QString supply = root.filePath(name);
        const QString type = readValue(supply, "type");
        if (type == QLatin1String("Battery")) {
            // An empty battery bay must not count; a battery without this file is taken as
            // present.
            if (readValue(supply, "present") == QLatin1String("0"))
                continue;
            discharging = discharging || readValue(supply, "status") == QLatin1String("Discharging");
            bool ok = false;
            const int capacity = readValue(supply, "capacity").toInt(&ok);
            if (ok) {
                ++charges;
                chargeSum += capacity;
            }
        } else if (type == QLatin1String("Mains") || type == QLatin1String("USB")) {
            const QString online = readValue(supply, "online");
            mainsOnline = mainsOnline || online == QLatin1String("1");
            mainsOffline = mainsOffline || online == QLatin1String("0");
        }
    }
    // On battery: no supply online and either one reported offline or a
    // battery discharging; with no charge to tell, as on mains.
    if (mainsOnline || !(mainsOffline || discharging) || charges == 0)
        return 1;
    // Integer average: charges of 50 and 81 give 131 / 2 = 65, which returns 2 at a threshold of
    // 65 and 3 at 66.
    const int charge = chargeSum / charges;
    text = Format(Tr(QStringLiteral("[920]Текущий уровень заряда батареи: %d")), charge) + QLatin1Char('%');
    return charge < threshold ? 3 : 2;
}
