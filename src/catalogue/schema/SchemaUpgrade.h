#pragma once
#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>

class TSQLiteConnection;

// The schema upgrade: takes a catalogue from its version (parameter DBVer)
// through the upgrade steps to the current version, in one transaction.
// Silent mode serves a catalogue created a moment ago: the steps then only
// change the schema and the parameters; no copy, busy panel or conversion
// of old data takes place.

// What the driver and the steps share while an upgrade runs.
struct TUpgradeState {
    TSQLiteConnection *cn = nullptr;
    QString curVer;    // the version the catalogue has reached so far
    QString stepTrace; // the trace line of the step that runs
    bool silent = false;
    QString copyPath;  // the copy of the catalogue made before the upgrade
    // Changes outside the catalogue (files of the program and working
    // folders), run in this order only once the transaction is committed, so
    // that a failed upgrade leaves everything as it was. A failing action is
    // traced and the next one runs.
    QList<std::pair<QString, std::function<void()>>> afterCommit;

    void runAfterCommit(const QString &name, std::function<void()> action)
    {
        afterCommit.append({name, std::move(action)});
    }
};

// Compares the catalogue's version with the program's, keeps a copy of the
// file in working folder + "settings_ver_" + version, compacts the file,
// runs the upgrade and cleans copies 30 or more days old. file is the
// catalogue file; silent as above. Returns an error text, empty on success;
// after an error the catalogue is as it was (a compaction aside).
QString UpdateSQLite_IfNeeded(TSQLiteConnection *cn, const QString &file, bool silent);

// The upgrade itself from version: compaction before and after, the
// conversion of old texts, the steps. Raises on failure, after rolling the
// transaction back and reloading the parameters from the catalogue.
void UpdateSQLite(TSQLiteConnection *cn, const QString &version, bool silent, const QString &copyPath);

// Stores the version as DBVer, in memory and in the table.
void SaveNewVerNum(TUpgradeState &u, const QString &version);

// Limits and clocks of the upgrade; tests lower and replace them.
struct UpgradeSettings {
    // The file is compacted before the upgrade below twice this many MiB,
    // after it below this many.
    qint64 VacuumRestrictMB_max = 300;
    // Attempts and pause of the connection to the copy (old texts).
    int copyConnectAttempts = 20;
    int copyConnectPauseMs = 300;
    // Copies of the catalogue this many whole days old are deleted.
    int oldCopyDays = 30;
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };
    // Called with the step's starting version once its body has run, inside
    // the transaction (tests stop the program there).
    std::function<void(const QString &fromVersion)> afterStepBody;
};
UpgradeSettings &UpgradeSettingsRef();

// The copy folder's name prefix and the copy path of a version.
inline constexpr char kSettingsCopyPrefix[] = "settings_ver_";
