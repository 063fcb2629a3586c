#pragma once
// Pieces shared by the tests of the restore driver.
#include "foundation/stored/FilesList.h"
#include "platform/DriveTable.h"
#include "restore/BackupContentState.h"
#include "restore/RestoreDriver.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

// The first entry of the shown list with that name, -1 when none.
inline qint64 ShownEntryIndex(const PMassSourceFiles &files, const QString &name)
{
    for (size_t i = 0; i < files.size(); ++i)
        if (files[i].SourcePath == name)
            return qint64(i);
    return -1;
}

// A host file's bytes; "<missing>" when it cannot be read.
inline QByteArray ReadHostBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Every file of the shown list gets the modification time, the named
// entry the read-only mark: both must reach the restored files.
inline void MarkShownFiles(PMassSourceFiles &files, TDateTime modified, const QString &readOnlyName)
{
    for (TSourceFile &e : files)
        if (e.IsFile)
            e.ModifDate = modified;
    files[size_t(ShownEntryIndex(files, readOnlyName))].Attr = 1;
}

// Mode 2 of the rows into a host folder, made first; the driver's error text.
inline QString RestoreIntoHostFolder(TRestoreDriver &driver, const QString &outHost, const QList<int> &rows)
{
    QDir().mkpath(outHost);
    driver.RestoreMode = rmToFolder;
    driver.Folder = platform::FromHostPath(outHost);
    return driver.RestoreSelectedBackups(rows);
}

// The driver's log lines and its message boxes ("info:", "warning:" or
// "error:" + text) recorded in two lists.
inline void RecordDriverOutput(TRestoreDriver &driver, QStringList &log, QStringList &boxes)
{
    driver.Log = [&log](const QString &line, bool) { log << line; };
    driver.Information = [&boxes](const QString &t) { boxes << QStringLiteral("info:") + t; };
    driver.Warning = [&boxes](const QString &t) { boxes << QStringLiteral("warning:") + t; };
    driver.ErrorBox = [&boxes](const QString &t) { boxes << QStringLiteral("error:") + t; };
}

// Every root entry of the shown list checked, and the totals counted.
inline void CheckAllRoots(TBackupContentState &state)
{
    state.CheckedIx.clear();
    for (size_t i = 0; i < state.ShownFilesList.size(); ++i)
        if (state.ShownFilesList[i].Parent_ix == -1)
            state.CheckedIx.push_back(qint64(i));
    state.CountChecked();
}
