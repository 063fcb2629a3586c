#pragma once
// What the restore driver's tests share: the driver's log and boxes kept in
// lists, and the shown entries found and checked.
#include "restore/BackupContentState.h"
#include "restore/RestoreDriver.h"

#include <QString>
#include <QStringList>

// The log lines and the boxes ("info:", "warning:", "error:" + text) of a driver.
struct DriverRecord {
    QStringList log, boxes;
    void attach(TRestoreDriver &driver)
    {
        driver.Log = [this](const QString &line, bool) { log << line; };
        driver.Information = [this](const QString &t) { boxes << QStringLiteral("info:") + t; };
        driver.Warning = [this](const QString &t) { boxes << QStringLiteral("warning:") + t; };
        driver.ErrorBox = [this](const QString &t) { boxes << QStringLiteral("error:") + t; };
    }
    QString errorLines() const { return log.filter(QStringLiteral("Error:")).join(QLatin1Char('\n')); }
};

// The index of the shown entry of that name, -1 when none.
inline qint64 ShownIndexOf(const TBackupContentState &state, const QString &name)
{
    for (size_t i = 0; i < state.ShownFilesList.size(); ++i)
        if (state.ShownFilesList[i].SourcePath == name)
            return qint64(i);
    return -1;
}

// Every root entry checked, and the totals counted.
inline void CheckAllRoots(TBackupContentState &state)
{
    state.CheckedIx.clear();
    for (size_t i = 0; i < state.ShownFilesList.size(); ++i)
        if (state.ShownFilesList[i].Parent_ix == -1)
            state.CheckedIx.push_back(qint64(i));
    state.CountChecked();
}
