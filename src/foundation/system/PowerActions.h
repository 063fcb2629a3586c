#pragma once
#include <QList>
#include <QString>

// The actions that may follow the last task of a run, and the battery.

struct TActionPC {
    QString Value; // the action word shared with the service
    QString Title; // its translated caption
};

// The six entries: none, "logoff", "reboot", "shutdown", "sleep", "close".
extern QList<TActionPC> ActionsPC_mass;
void SetActionsPC_mass();
// The title of the entry with exactly this value; empty when none has it.
QString GetActionTitle(const QString &value);

// The power supplies' folder; tests point it at a folder of their own.
QString &PowerSupplyRoot();

// 1 on mains power (or when it cannot be told), 2 on battery, 3 on battery
// with the charge below threshold percent; then text is the translated
// "[920]" with the charge and "%". 0 on a failure.
quint8 BatteryInfo(int threshold, QString &text);
