#pragma once
// Pieces shared by the tests of the restore driver.
#include "foundation/stored/FilesList.h"
#include "foundation/text/Translate.h"
#include "platform/DriveTable.h"
#include "restore/BackupContentState.h"
#include "restore/RestoreDriver.h"
#include "support/QtPrinters.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

// The first entry of the shown list with that name, -1 when none.
inline qint64 ShownEntryIndex(const PMassSourceFiles &files, const QString &name)
{
    for (size_t i = 0; i < files.size(); ++i)
        if (files[i].SourcePath == name)
            return qint64(i);
    return -1;
}

// Every root of the shown list checked (each stands for its whole content).
inline void CheckShownRoots(TBackupContentState &state)
{
    state.CheckedIx.clear();
    for (size_t i = 0; i < state.ShownFilesList.size(); ++i)
        if (state.ShownFilesList[i].Parent_ix == -1)
            state.CheckedIx.push_back(qint64(i));
    state.CountChecked();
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

// A restore of modes 1 or 2 that went through without an error: no error
// line, the count restored, the closing box.
inline void ExpectCleanRestore(const TRestoreDriver &driver, const QStringList &log, const QStringList &boxes,
                               qint64 restored)
{
    EXPECT_EQ(log.filter(QStringLiteral("Error:")).join(QLatin1Char('\n')), "");
    EXPECT_EQ(driver.TotalRestored, restored);
    EXPECT_EQ(driver.TotalErrors, 0);
    EXPECT_EQ(boxes, QStringList{QStringLiteral("info:") + Tr(QStringLiteral("[709]Операция завершена"))});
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
