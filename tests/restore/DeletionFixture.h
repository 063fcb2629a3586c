#pragma once
// A catalogue of the current schema as GV.cnSQLite, the service stand-in,
// and the test disks D: (present) and E: (labelled, unplugged by removing
// its folder), for the tests of deleting backups and leftovers.
#include "support/SqlcipherCli.h"
#include "catalogue/engine/RunSQLite.h"
#include "catalogue/engine/SQLiteQuery.h"
#include "foundation/files/DeleteOps.h"
#include "foundation/stored/StoredTexts.h"
#include "support/DrivesFromTable.h"
#include "support/FakeTranslation.h"
#include "restore/DeleteBackupClass.h"
#include "support/LinkedCatalogue.h"
#include "support/MessageSink.h"

#include <QDir>
#include <QFile>
#include <QProcess>

class DeletionTest : public LinkedCatalogueTest {
protected:
    void SetUp() override
    {
        LinkedCatalogueTest::SetUp();
        drives_ = std::make_unique<DrivesFromTable>(dir_, QStringLiteral("D=@D|DATA|fixed;E=@E|USB|removable"));
        DeleteSettingsRef().retryPauseMs = 1;
    }
    void TearDown() override
    {
        DeleteSettingsRef() = DeleteSettings{};
        drives_.reset();
        LinkedCatalogueTest::TearDown();
    }
    // The host path of a program path on D: or E: ("D:\a\b" -> <dir>/D/a/b).
    QString host(const QString &programPath) const
    {
        QString rest = programPath.mid(3);
        rest.replace(QLatin1Char('\\'), QLatin1Char('/'));
        return dir_.file(programPath.left(1) + QLatin1Char('/') + rest);
    }
    void makeFile(const QString &hostPath, const QByteArray &data = "x") const
    {
        QDir().mkpath(QFileInfo(hostPath).path());
        QFile f(hostPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    static QString places(const QList<TStoragePath> &list)
    {
        QString text;
        PackStoragePaths(list, -1, text);
        return text;
    }
    static TStoragePath local(const QString &path)
    {
        TStoragePath p;
        p.FullPath = path;
        return p;
    }
    // A remote place: kind 2..6 with an access string or a saved connection's reference.
    static TStoragePath remote(int kind, const QString &path, const QString &access)
    {
        TStoragePath p = local(path);
        p.TypePath = quint8(kind);
        p.AccessParam = access;
        return p;
    }
    // The first column of the first row of a query, read by the sqlcipher tool.
    QString cli(const QString &sql) const { return CliScalar(dir_.file(QStringLiteral("VarnokBackup.tid")), sql); }
    int count(const QString &sql) const
    {
        std::unique_ptr<TSQLiteQuery> qr;
        RunSQLite(cn_.get(), sql, true, qr, true, false);
        return qr->Fields(0).AsInteger();
    }

    std::unique_ptr<DrivesFromTable> drives_;
    FakeTranslation russian_{QStringLiteral("ru")};
};

// With a task "Docs" and every progress message let through.
class BackupDeletionTest : public DeletionTest {
protected:
    void SetUp() override
    {
        DeletionTest::SetUp();
        TDeleteBackupClass::ProgressIntervalMs = 0;
        task_ = AddTask(cn_.get(), {{"name", "Docs"}});
    }
    void TearDown() override
    {
        TDeleteBackupClass::ProgressIntervalMs = 100;
        DeletionTest::TearDown();
    }
    int task_ = 0;
};
