/*
 * Brings a catalogue database from the schema version stored in its DBVer parameter to the current
 * one. The entry point checks that version, copies the catalogue unless it runs silently, and then
 * starts the upgrade proper, which sends one shared state through the list of steps inside a
 * single transaction. Each step moves the state's version on, and that is what lets the next one
 * run. Work that must not happen for a failed upgrade waits in the state until the commit. Errors
 * travel as exceptions up to the entry point, which returns them as text; an empty text means
 * success.
 */
#include "catalogue/schema/SchemaUpgrade.h"
#include "catalogue/engine/CatalogueSnapshot.h"
#include "catalogue/schema/OldTextConversion.h"
#include "catalogue/stores/Params.h"
#include "catalogue/schema/Schema.h"
#include "catalogue/engine/SQLiteConnection.h"
#include "catalogue/engine/StatementGuard.h"
#include "catalogue/schema/UpgradeSteps.h"

#include "foundation/diagnostics/BusyPanel.h"
#include "foundation/diagnostics/Diagnostics.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/diagnostics/TraceLog.h"
#include "foundation/files/DeleteOps.h"
#include "foundation/files/DiskAccess.h"
#include "foundation/files/FileTimes.h"
#include "foundation/files/FolderOps.h"
#include "foundation/i18n/Language.h"
#include "foundation/text/MessageFormat.h"
#include "foundation/text/SizeText.h"
#include "foundation/text/Translate.h"
#include "platform/DriveTable.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <cmath>

// One instance for the whole program, handed out for writing: a changed limit, clock or hook
// applies to the upgrades that follow.
UpgradeSettings &UpgradeSettingsRef()
{
    static UpgradeSettings s;
    return s;
}

namespace {

constexpr qint64 kMiB = 1024 * 1024;

// A name inside a folder, with the folder's own separator ("C:\dir\" or a
// host path "/dir/").
QString inFolder(const QString &folder, const QString &name)
{
    // Only a path with slashes and no backslash gets "/": "/dir" gives "/dir/name", while "C:\dir"
    // and a bare "dir" are joined with a backslash.
    const QChar sep = folder.contains(QLatin1Char('\\')) || !folder.contains(QLatin1Char('/')) ? QLatin1Char('\\')
                                                                                                : QLatin1Char('/');
    return folder.endsWith(sep) ? folder + name : folder + sep + name;
}

QString fileNameOf(const QString &path)
{
    // Without any separator both searches give -1, so the cut starts at 0 and the whole text is
    // the name.
    return path.mid(std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\'))) + 1);
}

// QFileInfo reports 0 for a file that does not exist, so a missing file counts as small.
qint64 fileSize(const QString &path) { return QFileInfo(platform::ToHostPath(path)).size(); }

QString sizeText(qint64 bytes) { return FormatSize(0, 0, true, bytes); }

QString memoryUsed() { return GetMemoryUsed_st(4); }

// The number the first characters of a version read as, the first
// character that is no digit taken as the decimal point ("10." is 10).
bool versionNumber(const QString &text, double &n)
{
    QString t = text;
    for (qsizetype i = 0; i < t.size(); ++i)
        if (!t[i].isDigit()) {
            t[i] = QLatin1Char('.');
            break;
        }
    if (t.endsWith(QLatin1Char('.')))
        t.chop(1);
    bool ok = false;
    n = t.toDouble(&ok);
    return ok;
}

bool isLaterVersion(const QString &version, const QString &program)
{
    double mine = 0, theirs = 0;
    return !versionNumber(version.left(3), theirs) || !versionNumber(program, mine) || theirs > mine;
}

// VACUUM outside the transaction; a failure is traced and the upgrade goes on.
void vacuum(TSQLiteConnection *cn, const QString &label, bool silent)
{
    const QString footer = Tr(QStringLiteral("[778]Сжатие базы данных..."));
    TraceLog(footer);
    if (!silent)
        BusyPanelFooter(footer);
    const QString name = label + QStringLiteral(" Database (restruct.UpdateSQLite): ");
    TraceLog(name + QStringLiteral("begin, Old TidSize: ") + sizeText(fileSize(cn->HostPath())) + QLatin1Char(' ')
             + memoryUsed());
    try {
        TStatementGuard guard(cn, QStringLiteral("UpdateSQLite"), QStringLiteral("VACUUM"));
        // SQLite rejects VACUUM while a transaction is open, hence the calls before the start and
        // after the commit.
        cn->ExecSQL(QStringLiteral("VACUUM;"));
        FreeMemory();
        TraceLog(name + QStringLiteral("end,   New TidSize: ") + sizeText(fileSize(cn->HostPath())) + QLatin1Char(' ')
                 + memoryUsed());
    } catch (const std::exception &e) {
        TraceLog(QStringLiteral("<<< ") + label + QStringLiteral(" exception: ") + QString::fromUtf8(e.what()));
    }
}

// The common frame of a step: it runs only when the catalogue stands
// exactly at the step's starting version.
void runStep(TUpgradeState &u, const TUpgradeStep &step)
{
    // The steps chain through curVer: after a step to "7.0" only a step from "7.0" matches. The
    // list therefore has to be in ascending order, because it is walked just once.
    if (u.curVer != QLatin1String(step.from))
        return;
    u.stepTrace = QStringLiteral("Convertation SQLite ") + u.curVer + QStringLiteral(" -> ") + QLatin1String(step.to);
    TraceLog(u.stepTrace);
    if (!u.silent)
        BusyPanelFooter(u.stepTrace);
    step.body(u);
    if (UpgradeSettingsRef().afterStepBody)
        UpgradeSettingsRef().afterStepBody(QLatin1String(step.from));
    FreeMemory();
    // Last, so that the stored version advances only when the step's body and the hook have
    // returned. An exception in either leaves through UpdateSQLite, which rolls everything back.
    SaveNewVerNum(u, QLatin1String(step.to));
}

// The upgrade can no longer be undone at this point, so a failing action is only traced, and the
// remaining ones still run.
void runAfterCommit(const TUpgradeState &u)
{
    for (const auto &[name, action] : u.afterCommit) {
        try {
            action();
        } catch (const std::exception &e) {
            TraceLog(QStringLiteral("Warning: UpdateSQLite, after the commit: ") + name + QStringLiteral(": ")
                     + QString::fromUtf8(e.what()));
        }
    }
}

// Copies of the catalogue kept before earlier upgrades, once old enough,
// go to the trash, and their folders are removed. Links are never
// followed: a link among the copies is left alone.
void cleanOldCopies(const QString &catalogueFile)
{
    const QString work = GV.WorkPath;
    const QString hostWork = platform::ToHostPath(work);
    if (hostWork.isEmpty())
        return;
    const QString name = fileNameOf(catalogueFile);
    const QDateTime now = UpgradeSettingsRef().now();
    const QStringList entries = QDir(hostWork).entryList({QString::fromLatin1(kSettingsCopyPrefix) + QLatin1Char('*')},
                                                         QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QString &entry : entries) {
        const QString folder = inFolder(work, entry);
        const QString file = inFolder(folder, name);
        try {
            TSearchRec folderRec, fileRec;
            // FindEntry examines the entry itself before anything below it is touched; the folder
            // and then the file must both be real, not links.
            if (!FindEntry(QDir(hostWork).filePath(entry), folderRec) || folderRec.IsSymLink || !folderRec.IsDir)
                continue;
            if (!FindEntry(QDir(hostWork).filePath(entry) + QLatin1Char('/') + name, fileRec) || fileRec.IsSymLink
                || fileRec.IsDir)
                continue;
            const qint64 made = fileRec.HasCreationTime ? fileRec.CreationTime : fileRec.LastWriteTime;
            // The file time is in nanoseconds, the clock in milliseconds. The division below drops
            // part days: with oldCopyDays at 30, a copy aged 29 days and 23 hours counts as 29 and
            // stays.
            const qint64 ageMs = now.toMSecsSinceEpoch() - made / 1000000;
            if (ageMs / (24LL * 3600 * 1000) < UpgradeSettingsRef().oldCopyDays)
                continue;
            QString error;
            SHDelete(file, true, 3, error);
            if (!error.isEmpty())
                TraceLog(QStringLiteral("<<< UpdateSQLite_IfNeeded: Error deleting the old settings file. ErrorText: ")
                         + error + QStringLiteral(", FileTid=") + InDoubleQuotes(file));
            // The disk decides, not the error text: the folder goes only when the copy in it is
            // really gone.
            if (!QFileInfo::exists(platform::ToHostPath(file))) {
                TraceLog(QStringLiteral("UpdateSQLite_IfNeeded: The old settings file was deleted successfully ")
                         + InDoubleQuotes(file));
                QString ignored;
                SHDelete(folder, false, 3, ignored);
            }
        } catch (const std::exception &e) {
            TraceLog(QStringLiteral("<<< UpdateSQLite_IfNeeded: Error deleting the old settings file. Exception: ")
                     + QString::fromUtf8(e.what()) + QStringLiteral(", FileTid=") + InDoubleQuotes(file));
        }
    }
}

QString backupError(const QString &from, const QString &to, const QString &error)
{
    return Format(QStringLiteral("Error backing up the settings file \"%s\" to \"%s\""), from, to)
           + QStringLiteral(", Error: ") + error;
}

} // namespace

// Table and state change together, because runStep compares against curVer and never reads the
// table again.
void SaveNewVerNum(TUpgradeState &u, const QString &version)
{
    SetUpgradeParam(u, QStringLiteral("DBVer"), version);
    u.curVer = version;
}

void UpdateSQLite(TSQLiteConnection *cn, const QString &version, bool silent, const QString &copyPath)
{
    const UpgradeSettings &s = UpgradeSettingsRef();
    qint64 size = fileSize(cn->HostPath());
    TraceLog(QStringLiteral("VacuumRestrictMB_max: %1").arg(s.VacuumRestrictMB_max));
    // The first run is allowed up to twice the limit, the second only below the limit itself: with
    // a value of 100, under 200 MiB before the upgrade and under 100 MiB after it.
    if (size < s.VacuumRestrictMB_max * 2 * kMiB) {
        vacuum(cn, QStringLiteral("VACUUM-1"), silent);
    } else {
        TraceLog(QStringLiteral("VACUUM-1 skipped_max, ") + Tr(QStringLiteral("[173]Размер")) + QStringLiteral(": ")
                 + sizeText(size));
        TraceLog(memoryUsed());
    }

    QElapsedTimer timer;
    timer.start();
    TUpgradeState u;
    u.cn = cn;
    u.curVer = version;
    u.silent = silent;
    u.copyPath = copyPath;
    // The text conversion and all steps share this transaction, so a failure in the last step also
    // takes back the first.
    cn->StartTransaction();
    try {
        // Runs before the steps and needs the copy at copyPath, which a silent upgrade does not
        // have.
        if (!silent && IsBeforeUnicodeTexts(version))
            ConvertOldTexts(u);
        // The steps keep temporary files there. Made after the conversion:
        // an old catalogue's folder name is readable only from then on.
        if (!silent) {
            const QString temp = GetParam(QStringLiteral("TempFolder"), QString());
            if (!temp.isEmpty() && !MyDirectoryExists(temp)) {
                QString ignored;
                ForceOwnerOnlyFolder(temp, ignored);
            }
        }
        for (const TUpgradeStep &step : UpgradeSteps())
            runStep(u, step);
        // Catches a gap in the chain while the rollback is still possible.
        if (u.curVer != QLatin1String(kCurrentSchemaVersion))
            throw QKError(QStringLiteral("No upgrade step leads from version ") + u.curVer);
        cn->Commit();
    } catch (...) {
        cn->Rollback();
        // The parameters in memory follow the table again.
        try {
            LoadParams(cn);
        } catch (const std::exception &e) {
            TraceLog(QStringLiteral("<<< UpdateSQLite: reloading the parameters: ") + QString::fromUtf8(e.what()));
        }
        // The inner handler has ended by now, so this passes on the original exception, not one
        // from reloading the parameters.
        throw;
    }
    runAfterCommit(u);

    if (!silent) {
        DelParam(cn, QStringLiteral("IsNewVerFound"));
        size = fileSize(cn->HostPath());
        TraceLog(QStringLiteral("TidSize: ") + sizeText(size));
        if (size < s.VacuumRestrictMB_max * kMiB)
            vacuum(cn, QStringLiteral("VACUUM-2"), silent);
    }
    TraceLog(QStringLiteral("Convertation time: %1 msec").arg(std::lround(double(timer.nsecsElapsed()) / 1e6)));
    TraceLog(memoryUsed());
}

QString UpdateSQLite_IfNeeded(TSQLiteConnection *cn, const QString &file, bool silent)
{
    QString version;
    try {
        version = GetParam(QStringLiteral("DBVer"), QString());
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    // A version stored as "7,1" would otherwise match neither the current version nor the list.
    version.replace(QLatin1Char(','), QLatin1Char('.'));
    if (version.isEmpty())
        return QStringLiteral("DBVer is empty!");
    const QString program = QString::fromLatin1(kCurrentSchemaVersion);
    TraceLog(QStringLiteral("curDBVer = ") + version
             + (version != program ? QStringLiteral("  must be DBVer = ") + program : QString()));

    if (version != program) {
        if (isLaterVersion(version, program))
            return QStringLiteral("You can't run version ") + program + QStringLiteral(" because the settings file \"")
                   + QLatin1String(kCatalogueFileName) + QStringLiteral("\" has the later version ") + version;
        // Only a version of the chain can be upgraded: any other one would
        // run no step and leave the program on a schema it does not know.
        if (SchemaVersionIndex(version) < 0)
            return Format(Tr(QStringLiteral("[9080]Файл настроек \"%s\" имеет неизвестную версию \"%s\"; программа "
                                            "не может с ним работать.")),
                          QString::fromLatin1(kCatalogueFileName), version);

        QString copyPath;
        if (!silent) {
            // The prefix is the one cleanOldCopies searches for, so a copy placed under another
            // name would never be cleared away.
            const QString folder = inFolder(GV.WorkPath, QString::fromLatin1(kSettingsCopyPrefix) + version);
            copyPath = inFolder(folder, fileNameOf(file));
            TraceLog(QStringLiteral("Copying settings file ") + InDoubleQuotes(file) + QStringLiteral(" to ") + InDoubleQuotes(copyPath));
            QString error;
            MyForceDirectories(folder, error);
            if (error.isEmpty())
                // Not waited onto the disk: the copy only guards the live
                // file, whose own journal keeps it whole whatever befalls it.
                error = CopyCatalogueSnapshot(cn, copyPath, false);
            // Nothing in the catalogue has been changed yet; without a complete copy the upgrade
            // does not begin.
            if (!error.isEmpty())
                return backupError(file, copyPath, error);

            // The locale's language, which the user reads best, whatever
            // language the program was set to.
            const QString lang = GV.Translator ? GetLocaleLanguage(false) : QString();
            BusyPanelOn(GV.AppNameVer + QStringLiteral(": ")
                            + Tr(QStringLiteral("[938]Обновление структуры базы данных"), lang) + QLatin1Char(' ')
                            + Tr(QStringLiteral("[770]Это может занять некоторое время"), lang) + QLatin1Char('.'),
                        false);
        }
        try {
            UpdateSQLite(cn, version, silent, copyPath);
        } catch (const std::exception &e) {
            if (!silent)
                BusyPanelOff();
            const QString error = QStringLiteral("<<< Error: UpdateSQLite. ") + QString::fromUtf8(e.what());
            TraceLog(error);
            return error;
        }
        if (!silent)
            BusyPanelOff();
    }
    // Reached after a successful upgrade and also when none was needed, but not after an error, so
    // a failed upgrade leaves the earlier copies in place.
    cleanOldCopies(file);
    return {};
}
