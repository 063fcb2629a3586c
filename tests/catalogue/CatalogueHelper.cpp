// A second program on the catalogue, started by the tests:
//   catalogue_helper lock <file> <key> <ms>
//       holds an exclusive lock on the file for ms milliseconds; prints
//       "locked" once it holds it.
//   catalogue_helper upgrade <folder> <from version>
//       upgrades the catalogue of the installation in folder and kills
//       itself (SIGKILL) once the body of the step from that version has
//       run; "-" runs the upgrade through and prints its error text.
//   catalogue_helper diskfull <folder> <key> <trace file> run|blob
//       mounts a small tmpfs on the folder (run it in its own mount
//       namespace, e.g. under "unshare -rm"), makes the catalogue there as
//       drive D: and writes rows until the statement runner raises; prints
//       the raised text.
#include "catalogue/engine/BlobText.h"
#include "catalogue/engine/CatalogueRetries.h"
#include "catalogue/stores/Params.h"
#include "catalogue/engine/RunSQLite.h"
#include "catalogue/schema/SchemaUpgrade.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "platform/DriveTable.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QThread>
#include <cstdio>
#include <csignal>
#include <sys/mount.h>

namespace {

int lock(const QStringList &a)
{
    TSQLiteConnection cn;
    cn.Database = a.value(0);
    cn.EncryptionKey = a.value(1);
    cn.Connect();
    cn.ExecSQL(QStringLiteral("BEGIN EXCLUSIVE;"));
    std::printf("locked\n");
    std::fflush(stdout);
    QThread::msleep(a.value(2).toUInt());
    cn.ExecSQL(QStringLiteral("COMMIT;"));
    return 0;
}

int upgradeUntil(const QStringList &a)
{
    const QString folder = a.value(0) + QLatin1Char('/');
    GV.CurPath = GV.WorkPath = folder;
    GV.IniFile = folder + QStringLiteral("qk.ini");
    GV.TraceLogFileName = folder + QStringLiteral("trace.log");
    TSQLiteConnection cn;
    cn.Database = folder + QStringLiteral("VarnokBackup.tid");
    SetConnection_Properties(&cn);
    cn.Connect();
    LoadParams(&cn);
    GV.cnSQLite = &cn;
    const QString killAt = a.value(1);
    UpgradeSettingsRef().afterStepBody = [killAt](const QString &from) {
        if (from == killAt)
            std::raise(SIGKILL);
    };
    const QString error = UpdateSQLite_IfNeeded(&cn, cn.Database, false);
    std::printf("%s\n", error.toUtf8().constData());
    return error.isEmpty() ? 0 : 1;
}

QString randomText(int size)
{
    QString s;
    s.reserve(size);
    for (int i = 0; i < size; ++i)
        s += QChar(u'a' + QRandomGenerator::global()->bounded(26));
    return s;
}

int diskFull(const QStringList &a)
{
    const QByteArray folder = a.value(0).toLocal8Bit();
    if (::mount("tmpfs", folder.constData(), "tmpfs", 0, "size=256k") != 0) {
        std::perror("mount");
        return 3;
    }
    platform::SetDriveMappings({{QLatin1Char('C'), QStringLiteral("/"), QString(), platform::DriveType::Fixed},
                                {QLatin1Char('D'), a.value(0), QStringLiteral("SMALL"), platform::DriveType::Fixed}});
    GV.WorkPath = QStringLiteral("D:\\");
    GV.TraceLogFileName = a.value(2);
    CatalogueRetrySettings().retryPauseMs = 1;
    CatalogueRetrySettings().maxTries = 5;

    TSQLiteConnection cn;
    cn.Database = QStringLiteral("D:\\VarnokBackup.tid");
    cn.EncryptionKey = a.value(1);
    cn.Connect();
    cn.ExecSQL(QStringLiteral("CREATE TABLE Log (id INTEGER PRIMARY KEY, log BLOB);"));
    const bool blob = a.value(3) == QLatin1String("blob");
    try {
        for (int i = 1; i < 10000; ++i) {
            if (blob) {
                RunSQLite(&cn, QStringLiteral("INSERT INTO Log (id) VALUES (%1)").arg(i), true, false);
                UpdateBlobText(&cn, QStringLiteral("Log"), QStringLiteral("log"), QStringLiteral("id=%1").arg(i),
                               randomText(20000), false);
            } else {
                RunSQLite(&cn, QStringLiteral("INSERT INTO Log (log) VALUES (randomblob(20000))"), true, false);
            }
        }
    } catch (const ESQLiteError &e) {
        std::printf("sqlite %d: %s\n", e.ErrorCode(), qPrintable(e.message()));
        return 2;
    } catch (const QKError &e) {
        std::printf("%s\n", e.message().toUtf8().constData());
        return 0;
    }
    std::printf("the disk never filled\n");
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const QString command = args.value(0);
    args.removeFirst();
    try {
        if (command == QLatin1String("lock"))
            return lock(args);
        if (command == QLatin1String("diskfull"))
            return diskFull(args);
        if (command == QLatin1String("upgrade"))
            return upgradeUntil(args);
    } catch (const QKError &e) {
        std::fprintf(stderr, "%s\n", e.message().toUtf8().constData());
        return 4;
    }
    std::fprintf(stderr, "unknown command\n");
    return 5;
}
