/*
 * Turns account data kept in texts and columns into rows of Connections and leaves references in
 * its place. Cloud accounts are copied first, with a map from old ids to new ones; the lists of
 * tasks and backups are then repointed, and only after that are inline FTP and SFTP accesses
 * saved. Mail accounts, from task columns and from one parameter, go through the same
 * SaveConnection call. The rewrites replace the layout they read, so a second run would take new
 * texts for old ones.
 */
#include "catalogue/engine/BlobText.h"
#include "catalogue/stores/Params.h"
#include "catalogue/engine/RunSQLite.h"
#include "catalogue/stores/SavedConnections.h"
#include "catalogue/schema/UpgradeData.h"
#include "catalogue/schema/UpgradeSteps.h"
#include "catalogue/schema/UpgradeTexts.h"

#include "foundation/diagnostics/TraceLog.h"
#include "foundation/stored/StoredTexts.h"
#include "foundation/text/KeyValue.h"
#include "foundation/text/Scramble.h"
#include "foundation/text/StrUtils.h"
#include "foundation/text/TextLines.h"

#include <QHash>

namespace {

bool isRemoteFileKind(int kind) { return kind == ckFTP || kind == ckSFTP; }

// Saves an inline access text as a connection and gives its reference;
// references and empty texts stay as they are.
QString savedReference(int kind, const QString &accessParam)
{
    // The test for a reference keeps an access that was repointed earlier from being saved again
    // as if it were an account.
    if (accessParam.isEmpty() || IsConnectionReference(accessParam))
        return accessParam;
    bool isNew = false;
    QString reference;
    SaveConnection(QString(), kind, accessParam, false, QString(), isNew, reference);
    return reference;
}

QString sourceWithReference(const QString &sourceData)
{
    if (sourceData.trimmed().isEmpty())
        return sourceData;
    QStringList lines = SplitTextLines(sourceData);
    // Read before the line is removed, because the connection takes its type from it; a value that
    // is no number gives 0.
    const int kind = getValWhole(lines.first(), QStringLiteral("SourceData_Type")).trimmed().toInt();
    // A list of one line has no access to replace, and the size test keeps lines[1] in range.
    if (isRemoteFileKind(kind) && lines.size() > 1)
        lines[1] = QStringLiteral("AccessParam=")
                   + savedReference(kind, getValWhole(lines.at(1), QStringLiteral("AccessParam")));
    lines.removeFirst();
    return JoinTextLines(lines).trimmed();
}

// Parses the old list into places, swaps inline FTP and SFTP accesses for references and packs the
// places in the new form. table and id serve only the warnings about dropped lines.
QString storagePairs(const QString &table, qint64 id, const QString &storagePaths)
{
    if (storagePaths.trimmed().isEmpty())
        return storagePaths;
    QList<int> stray;
    QList<TOldStoragePlace> places = ParseOldStoragePaths(storagePaths, stray);
    for (const int line : stray)
        TraceLog(QStringLiteral("Warning: %1.StoragePaths, id=%2: line %3 belongs to no storage place and is dropped")
                     .arg(table)
                     .arg(id)
                     .arg(line));
    // A list in which no place is found stays as it is (backups must keep one).
    if (places.isEmpty())
        return storagePaths;
    for (TOldStoragePlace &p : places)
        if (isRemoteFileKind(p.typePath))
            p.accessParam = savedReference(p.typePath, p.accessParam);
    return PackStoragePairs(places).trimmed();
}

// The kind-9 connection text, keys in the order the SMTP settings use.
QString smtpConnectionText(const QString &from, const QString &host, const QString &port, const QString &auth,
                           const QString &login, const QString &scrambledPassword)
{
    // An auth value other than 1 after trimming becomes 0, so an empty field turns authentication
    // off. The password is inserted as given; the caller must bring it in its scrambled form.
    return QStringLiteral("FromEmail=") + from + QStringLiteral("#SMTPHost=") + host + QStringLiteral("#SMTPPort=") + port
           + QStringLiteral("#IsSMTPAuth=") + (auth.trimmed() == QLatin1String("1") ? QStringLiteral("1") : QStringLiteral("0"))
           + QStringLiteral("#SMTPLogin=") + login + QStringLiteral("#SMTPPassword=") + scrambledPassword;
}

QString saveSmtp(const QString &text)
{
    bool isNew = false;
    QString reference;
    SaveConnection(QString(), ckSMTP, text, false, QString(), isNew, reference);
    // The trace gets the reference and not text, which holds the login and the password.
    TraceLog((isNew ? QStringLiteral("SaveConnection: Inserted: ") : QStringLiteral("SaveConnection: Updated:  ")) + reference);
    return reference;
}

} // namespace

void MoveConnections_65_to_66(TUpgradeState &u)
{
    UpgradeCatalogueScope scope(u);

    // Saved cloud connections; the access text is bound, never put into the
    // statement's text.
    QHash<int, int> ids;
    ForEachRow(u, QStringLiteral("SELECT id, TypePath, accessParam FROM CloudSettings ORDER BY id"),
               [&](const TSQLiteQuery &row) {
                   std::unique_ptr<TSQLiteQuery> qr;
                   // The row is inserted with its type alone, because the update that binds the
                   // access text needs the new id for its condition.
                   RunSQLite(u.cn, QStringLiteral("INSERT INTO Connections (DataType) VALUES (%1)").arg(row.Fields(1).AsInteger()),
                             false, qr, true, false);
                   const qint64 newId = qr->LastInsertId();
                   UpdateBlobText(u.cn, QStringLiteral("Connections"), QStringLiteral("AccessParam"),
                                  QStringLiteral("id=%1").arg(newId), row.Fields(2).AsString(), false);
                   // A CloudSettings row 3 that lands in Connections as row 1 gives ids[3] = 1,
                   // and references to 3 become references to 1 below.
                   ids.insert(int(RowId(row)), int(newId));
               });
    const QString tasks = QStringLiteral("Tasks"), backups = QStringLiteral("Backups");
    const QString sourceData = QStringLiteral("SourceData"), storagePaths = QStringLiteral("StoragePaths");
    // Tasks of TaskType 0 are left out of the repointing and of the inline pass, while backups are
    // taken without a filter.
    const QString taskSources = QStringLiteral("SELECT id, SourceData FROM Tasks WHERE TaskType<>0");
    const QString backupSources = QStringLiteral("SELECT id, SourceData FROM Backups");
    const QString taskPlaces = QStringLiteral("SELECT id, StoragePaths FROM Tasks WHERE TaskType<>0");
    const QString backupPlaces = QStringLiteral("SELECT id, StoragePaths FROM Backups");
    if (!ids.isEmpty()) {
        // One pass over each text, so a rewritten reference is never rewritten again.
        const auto sources = [&](const TSQLiteQuery &, const QString &t) {
            // Source lists spell the key AccessParam and storage lists accessParam, hence two
            // lambdas over the same map.
            return RepointReferences(t, QStringLiteral("AccessParam"), ids);
        };
        const auto places = [&](const TSQLiteQuery &, const QString &t) {
            return RepointReferences(t, QStringLiteral("accessParam"), ids);
        };
        RewriteTextColumn(u, tasks, sourceData, taskSources, sources);
        RewriteTextColumn(u, backups, sourceData, backupSources, sources);
        RewriteTextColumn(u, tasks, storagePaths, taskPlaces, places);
        RewriteTextColumn(u, backups, storagePaths, backupPlaces, places);
    }

    // Inline FTP and SFTP access texts.
    const auto sources = [](const TSQLiteQuery &, const QString &t) { return sourceWithReference(t); };
    // This pass must follow the repointing. A connection saved here may get an id that is also an
    // old cloud id; with ids[3] = 1, a fresh reference to 3 would otherwise be turned into one to
    // 1.
    RewriteTextColumn(u, tasks, sourceData, taskSources, sources);
    RewriteTextColumn(u, backups, sourceData, backupSources, sources);
    RewriteTextColumn(u, tasks, storagePaths, taskPlaces,
                      [&](const TSQLiteQuery &row, const QString &t) { return storagePairs(tasks, RowId(row), t); });
    RewriteTextColumn(u, backups, storagePaths, backupPlaces,
                      [&](const TSQLiteQuery &row, const QString &t) { return storagePairs(backups, RowId(row), t); });
}

void MoveSmtpSettings_65_to_66(TUpgradeState &u)
{
    UpgradeCatalogueScope scope(u);
    ForEachRow(u,
               QStringLiteral("SELECT id, FromEmail, SMTPHost, SMTPPort, IsSMTPauth, SMTPlogin, SMTPpwd FROM Tasks "
                              "WHERE EmailNotifyType>0"),
               [&](const TSQLiteQuery &row) {
                   // SMTPpwd is passed on as the column holds it, unlike the password of the
                   // service setting below, which is encrypted anew.
                   const QString reference =
                       saveSmtp(smtpConnectionText(row.Fields(1).AsString(), row.Fields(2).AsString(), row.Fields(3).AsString(),
                                                   row.Fields(4).AsString(), row.Fields(5).AsString(), row.Fields(6).AsString()));
                   RunUpgradeSQL(u, QStringLiteral("UPDATE Tasks SET EmailNotifyConnection=%1 WHERE id=%2")
                                        .arg(InQuote(reference))
                                        .arg(RowId(row)));
               });

    const QString name = QStringLiteral("SMTPsettingsForErrorsInService");
    const QString stored = GetParam(name, QString());
    // Without the setting there is no service account to move; the task connections made above
    // stay.
    if (stored.isEmpty())
        return;
    // The old setting holds the mail account; only the new value, which
    // names the connection, is traced.
    const QString old = DecryptLightQK(stored);
    const auto val = [&](const char *key) { return GetVal(old, QLatin1String(key)); };
    // Decrypting the whole setting lays SMTPpwd open, so it gets its own EncryptLightQK before it
    // enters the connection text.
    const QString reference = saveSmtp(smtpConnectionText(val("FromEmail"), val("SMTPHost").trimmed(),
                                                          val("SMTPPort").trimmed(), val("IsSMTPAuth"),
                                                          val("SMTPLogin").trimmed(), EncryptLightQK(val("SMTPpwd"))));
    // The send flag, subject and recipient stay in the setting, and ConnectionId replaces the
    // account fields. A flag other than 1 is written as 0.
    const QString value = QStringLiteral("NeedSendErrorsFromService=")
                          + (val("NeedSendErrorsFromService") == QLatin1String("1") ? QStringLiteral("1") : QStringLiteral("0"))
                          + QStringLiteral("#Subject=") + val("Subject") + QStringLiteral("#ToEmail=") + val("ToEmail")
                          + QStringLiteral("#ConnectionId=") + reference;
    TraceLog(QStringLiteral("SMTPsettingsForErrorsInService: ") + value);
    SetUpgradeParam(u, name, value);
}
