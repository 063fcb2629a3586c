/*
 * Maps a product name to an edition tag, and the tag to the service, mutex and window names an
 * update needs; the archive name is chosen by the separate catalogue value, which has no "QK"
 * prefix. The working folder is resolved from the ini file, and GetSpecialPath supplies its
 * default. GV.IniFile and GV.CurPath must be set before the working folder is asked for.
 */
#include "updater/UpdEdition.h"
#include "catalogue/stores/IniFile.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/files/FolderOps.h"
#include "foundation/files/PathText.h"
#include "foundation/files/ShellFolders.h"
#include "foundation/text/ErrorContext.h"
#include "foundation/text/QKError.h"
#include "platform/DriveTable.h"

#include <QFileInfo>

QString EditionTagOfProductName(const QString &productName)
{
    QString tag;
    if (productName.contains(QLatin1String("Meadow")))
        tag = QStringLiteral("QKMdw");
    if (productName.contains(QLatin1String("Summit")))
        tag = QStringLiteral("QKSmt");
    // Each test overwrites the tag, so a name holding both "Meadow" and "Free" ends as "QKLumen".
    if (productName.contains(QLatin1String("Free")))
        tag = QStringLiteral("QKLumen");
    return tag;
}

TUpdEditionValues UpdEditionValues(const QString &shortAbbr)
{
    TUpdEditionValues v;
    if (shortAbbr == QLatin1String("QKSmt")) {
        v.StopsService = true;
        v.SrvNameInternal = QStringLiteral("VarnokBackupSummit");
        v.SrvNameDisplay = QStringLiteral("Varnok Backup Summit");
        v.MutexName = shortAbbr + QStringLiteral("_Interface_mutex");
        v.MainWindowClass = QStringLiteral("TMainFormSmt");
    } else {
        // Every tag but "QKSmt" comes here: "QKMdw" gives the mutex "QKMdw_mutex", and the service
        // names stay empty.
        v.MutexName = shortAbbr + QStringLiteral("_mutex");
        v.MainWindowClass = QStringLiteral("TMainFormMdw");
    }
    return v;
}

QString UpdateArchiveName(const QString &edition)
{
    if (edition == QLatin1String("Smt"))
        return QStringLiteral("backup-smt-update.zip");
    if (edition == QLatin1String("Mdw"))
        return QStringLiteral("backup-mdw-portable.zip");
    return {};
}

QString GetWorkPath_Mdw(const QString &productName)
{
    if (GV.IniFile.isEmpty())
        throw EAssertionFailed(QStringLiteral("GV.IniFile is not defined!"));
    if (GV.CurPath.isEmpty())
        throw EAssertionFailed(QStringLiteral("GV.CurPath is not defined!"));
    if (!QFileInfo::exists(platform::ToHostPath(GV.IniFile)))
        return GV.CurPath + QStringLiteral("WorkingFolder\\");
    QString value = Read_INI_file(QStringLiteral("WorkPath"), QString());
    // "Data" becomes GV.CurPath + "Data", while "D:\Data" and "\\server\share" stay as they are.
    // An empty value must not be prefixed, or the default below would never apply.
    if (value.size() > 2 && !IsUNCpath(value) && !IsDriveLetterPresent(value))
        value = GV.CurPath + value;
    if (value.isEmpty())
        value = GetSpecialPath(CSIDL_APPDATA) + QLatin1Char('\\') + productName;
    return AddSlesh(value);
}

QString GetSpecialPath(int csidl)
{
    try {
        const QString folder = GetSpecialFolderPath(csidl);
        if (folder.isEmpty())
            return {};
        QString error;
        MyForceDirectories(folder, error);
        return folder.left(260);
    } catch (...) {
        // The folder number is recorded before the bare throw, which passes the same exception on
        // with its type intact.
        SetHiddenText(QStringLiteral("GetSpecialPath: CSIDL=") + QString::number(csidl));
        throw;
    }
}
