/*
 * Fills a catalogue with rows and parameters in the forms that a given schema version stored, the
 * data its upgrade starts from. WriteEraData is the way in: it asks since() wherever a form
 * changed, and the functions above it build the pieces, namely compressed blobs, files lists,
 * source lists and ANSI texts. Connections and the group come first because later rows refer to
 * their ids; tasks come before their logs and copies. The rows share one transaction, and the
 * parameters follow after its commit.
 */
#include "support/EraCatalogue.h"
#include "support/CatalogueBuilder.h"
#include "support/TextLiterals.h"

#include "catalogue/engine/BlobText.h"
#include "catalogue/engine/RunSQLite.h"
#include "catalogue/schema/Schema.h"
#include "foundation/text/Scramble.h"
#include "foundation/text/StrUtils.h"

#include <QFile>
#include <QStringEncoder>
#include <QStringList>
#include <QtEndian>
#include <zlib.h>

// compressBound gives room for the worst case; compress2 then sets size to the real length, and
// the buffer is cut to it. The result is a bare zlib stream that does not tell the length of the
// raw data.
QByteArray EraDeflate(const QByteArray &raw, int level)
{
    uLongf size = compressBound(uLong(raw.size()));
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    compress2(reinterpret_cast<Bytef *>(out.data()), &size, reinterpret_cast<const Bytef *>(raw.constData()),
              uLong(raw.size()), level);
    out.resize(qsizetype(size));
    return out;
}

// The length in front counts UTF-16 units, not bytes, and is compressed together with the text.
// "ab" gives 02 00 00 00 61 00 62 00 before compression. A character outside the basic plane
// counts as two units.
QByteArray EraForm2(const QString &text)
{
    QByteArray raw(4, '\0');
    qToLittleEndian<quint32>(quint32(text.size()), raw.data());
    for (const QChar c : text) {
        char b[2];
        qToLittleEndian<quint16>(c.unicode(), b);
        raw.append(b, 2);
    }
    return EraDeflate(raw, Z_DEFAULT_COMPRESSION);
}

namespace {

// One byte per character, for Latin and Cyrillic alike. Qt knows this encoding by name when it is
// built with ICU.
QByteArray eraAnsi(const QString &text) { return QStringEncoder("windows-1251")(text); }

} // namespace

QByteArray EraBlockForm(const QString &text, bool twice)
{
    // The number in the head is the length of the bytes that follow "#", so with twice it is taken
    // after the second pass: a piece of 35 bytes is stored as "compressed;35#" and those 35 bytes.
    // The head itself stays uncompressed.
    QByteArray piece = EraDeflate(eraAnsi(text), Z_DEFAULT_COMPRESSION);
    if (twice)
        piece = EraDeflate(piece, Z_DEFAULT_COMPRESSION);
    return "compressed;" + QByteArray::number(piece.size()) + "#" + piece;
}

QByteArray EraFilesList(bool withCreationDates)
{
    // The creation date is an extra line after the modified date, with the same value. A root or a
    // file thus has one line more when the dates are wanted: the root has 13 lines with its
    // leading empty one, or 14.
    const auto created = [&](const char *date) { return withCreationDates ? QStringList{date} : QStringList{}; };
    // Size, modified, (created,) attributes, permissions, need, result, failure.
    const auto values = [&](const char *size, const char *date, const char *attr) {
        return QStringList{size, date} + created(date) + QStringList{attr, "-", "0", "1", "-"};
    };
    // An empty line opens each of the three entries that the head counts. Parents are given by
    // position from 0: "Sub" has parent 0, the root, and a.txt has parent 1, which is "Sub".
    // Adding an entry means changing the count and keeping these numbers right.
    const QStringList lines =
        QStringList{"#TotalCountElem=3#"}
        // a root: kind, file flag, end-node flag, source path, path in the copy
        + QStringList{"", "1", "0", "1", u8("C:\\Данные\\Docs"), u8("Данные|Docs")} + values("0", "45000.5", "16")
        // a folder on the way: kind, parent, name, attributes, permissions
        + QStringList{"", "2", "0", "Sub", "16", "-"}
        // a file: kind, parent, file flag, name
        + QStringList{"", "3", "1", "1", "a.txt"} + values("10", "45001.25", "32");
    // UTF-8 with CRLF after the last line as well, deflated without a length or head, unlike the
    // forms above.
    return EraDeflate((lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8(), 9);
}

void SetAnsiText(TSQLiteConnection *cn, const QString &table, const QString &column, int id, const QString &text)
{
    // The cast of a hex literal stores the bytes as they are but with the type text; a quoted
    // literal would store UTF-8. "Д" goes in as X'c4', one byte, where UTF-8 has the two bytes D0
    // 94.
    RunSQLite(cn,
              QStringLiteral("UPDATE %1 SET %2=CAST(X'%3' AS TEXT) WHERE id=%4")
                  .arg(table, column, QString::fromLatin1(eraAnsi(text).toHex()))
                  .arg(id),
              true, false);
}

namespace {

bool since(const QString &version, const char *first)
{
    return SchemaVersionIndex(version) >= SchemaVersionIndex(QString::fromLatin1(first));
}

// One object of a source list.
struct EraObject {
    QString path;
    int kind;          // 1 folder, 2 file
    // Full paths of objects below this one; set for folders.
    QStringList excluded;
    // Written for local lists; the others leave the value empty or the key out.
    bool hidden;
};

// The last line gets its CRLF too, so an empty list still gives one line end.
QString crlf(const QStringList &lines) { return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"); }

// A source list as the given version wrote it. Folders exclude "*.tmp"
// files and keep their own folder in the copy (level 1); lists of kind 1
// name the attributes HS.
QString eraSourceList(const QString &v, int listKind, const QString &access, const QList<EraObject> &objects)
{
    QStringList out;
    const bool local = listKind == 1;
    // From 6.1 a line of 40 dashes precedes each object, and folders and files have the same keys,
    // with an empty value where one does not apply. The older form below leaves such keys out and
    // has no separating line.
    if (since(v, "6.1")) {
        // From 6.6 the list no longer tells its type; the access text names a saved connection,
        // whose row has a DataType.
        if (!since(v, "6.6"))
            out << QStringLiteral("SourceData_Type=%1").arg(listKind);
        out << QStringLiteral("AccessParam=") + access;
        for (const EraObject &o : objects) {
            const bool folder = o.kind == 1;
            // The mask now holds its own direction: "-:*.tmp" says what the older form needs two
            // lines for, IsInclusiveMask=0 and masks=*.tmp. Excluded objects have no separator
            // after the last one here.
            out << QString(40, QLatin1Char('-')) << QStringLiteral("FullPath=") + o.path
                << QStringLiteral("ObjectType=%1").arg(o.kind) << QStringLiteral("ObjectAccessParam=")
                << QStringLiteral("DestPathLevel=%1").arg(folder ? 1 : 0)
                << QStringLiteral("FF.Masks=") + (folder ? QStringLiteral("-:*.tmp") : QString())
                << QStringLiteral("FF.ExcludedAttr=") + (folder && local ? QStringLiteral("HS") : QString())
                << QStringLiteral("FF.ExcludedObjects=") + o.excluded.join(QLatin1Char('|'))
                << QStringLiteral("FF.Size=") << QStringLiteral("FF.Date=");
            if (since(v, "7.0"))
                out << QStringLiteral("FF.IsEmptyFoldersEnabled=") + (folder ? QStringLiteral("1") : QString());
            out << QStringLiteral("IsHidden=") + (local ? QString::number(int(o.hidden)) : QString());
        }
        return crlf(out);
    }
    out << QStringLiteral("SourceData_Type=%1").arg(listKind) << QStringLiteral("accessParam=") + access;
    // Excluded objects were separated by ";" before 4.2, then by "|"; both
    // with one after the last.
    const QChar separator = since(v, "4.2.0.0") ? QLatin1Char('|') : QLatin1Char(';');
    for (const EraObject &o : objects) {
        const bool folder = o.kind == 1;
        out << QStringLiteral("fullpath=") + o.path << QStringLiteral("objectType=%1").arg(o.kind);
        if (since(v, "1.8"))
            out << QStringLiteral("ObjectAccessParam=");
        // From 6.0 DestPathLevel=1 says for a folder what NeedCreateThisFolder=1 said before; a
        // file gets level 0, where the older form had no such line.
        if (since(v, "6.0"))
            out << QStringLiteral("DestPathLevel=%1").arg(folder ? 1 : 0);
        else {
            if (since(v, "1.6"))
                out << QStringLiteral("NeedCreateUNCPrefix=0");
            if (folder)
                out << QStringLiteral("NeedCreateThisFolder=1");
        }
        if (folder) {
            out << QStringLiteral("IsInclusiveMask=0") << QStringLiteral("masks=*.tmp");
            if (local)
                out << QStringLiteral("excludedAttr=HS");
            // Two paths p and q become "p;q;" before 4.2 and "p|q|" from then on; with nothing
            // excluded the lone separator remains.
            out << QStringLiteral("excludedObjects=") + o.excluded.join(separator) + separator;
        }
        if (local)
            out << QStringLiteral("isHidden=%1").arg(int(o.hidden));
    }
    return crlf(out);
}

// A connection of the saved-connection table (versions from 6.6).
int eraConnection(TSQLiteConnection *cn, const QString &v, int kind, const QString &access)
{
    // Description is added just from 6.7, as the insert names the columns in the map and the table
    // has no such column before.
    QVariantMap row{{QStringLiteral("DataType"), kind}, {QStringLiteral("AccessParam"), access}};
    if (since(v, "6.7"))
        row.insert(QStringLiteral("Description"), QString());
    return InsertRow(cn, QStringLiteral("Connections"), {}, row);
}

// Row 7 is written "@7;". The references to CloudSettings rows before 6.6 have no semicolon.
QString reference(int id) { return QStringLiteral("@%1;").arg(id); }

// A value in more replaces one that row already has under the same name.
void addValues(QVariantMap &row, const QVariantMap &more)
{
    for (auto it = more.begin(); it != more.end(); ++it)
        row.insert(it.key(), it.value());
}

// Used for the saved connections and for the older inline or CloudSettings forms alike, so the
// settings to be found after an upgrade do not depend on the starting version.
const QString kFtpAccess = QStringLiteral("Host=ftp.example#Port=21#Login=u#Password=cHc=");
const QString kSftpAccess = QStringLiteral("Host=sftp.example#Port=22#Login=u#Password=cHc=");
const QString kCloudAccess = QStringLiteral("token=abc");
const QString kDavAccess = QStringLiteral("url=https://dav.example#login=x");
const QString kSmtpSecret = QStringLiteral("secret");

} // namespace

TEraRows WriteEraData(TSQLiteConnection *cn, const QString &v, const QString &folder)
{
    // The tables must already be those of version v, as the inserts below name columns of that
    // time. Ids of rows the version cannot have keep their initial value: cloud before 5.0,
    // incomplete before 6.0, garbage before 4.7.
    TEraRows rows;
    // One transaction for the rows (the parameters have their own).
    cn->StartTransaction();
    const bool ansi = !since(v, "4.2.0.0");
    const bool clouds = since(v, "5.0");
    const bool saved = since(v, "6.6");

    // Saved connections: CloudSettings rows 1 and 12 before 6.6, then rows
    // of Connections; FTP and SFTP access texts inline before 6.6.
    QString ftp = kFtpAccess, sftp = kSftpAccess + QStringLiteral("#ReadBlockSize=4"), cloud = QStringLiteral("@1"),
            dav = QStringLiteral("@12"), smtp;
    // Only the password is scrambled in this text, which goes into a saved connection. Before 6.6
    // the same settings are separate columns of the task.
    const QString smtpText = QStringLiteral("FromEmail=f@x#SMTPHost=smtp.x#SMTPPort=25#IsSMTPAuth=1#SMTPLogin=l"
                                            "#SMTPPassword=")
                             + EncryptLightQK(kSmtpSecret);
    // Tested before clouds, because a version from 6.6 on is also one from 5.0 on.
    if (saved) {
        ftp = reference(eraConnection(cn, v, 2, kFtpAccess));
        // The same block size of 4 under its newer key; the inline text above calls it
        // ReadBlockSize.
        sftp = reference(eraConnection(cn, v, 3, kSftpAccess + QStringLiteral("#BlockSize=4")));
        cloud = reference(eraConnection(cn, v, 4, kCloudAccess));
        dav = reference(eraConnection(cn, v, 5, kDavAccess));
        smtp = reference(eraConnection(cn, v, 9, smtpText));
    } else if (clouds) {
        // The ids are fixed because "@1" and "@12" refer to them. As 12 begins with the digit of
        // 1, the whole number has to be read to find the right row.
        InsertRow(cn, QStringLiteral("CloudSettings"), {},
                  {{QStringLiteral("id"), 1}, {QStringLiteral("TypePath"), 4}, {QStringLiteral("accessParam"), kCloudAccess}});
        InsertRow(cn, QStringLiteral("CloudSettings"), {},
                  {{QStringLiteral("id"), 12}, {QStringLiteral("TypePath"), 5}, {QStringLiteral("accessParam"), kDavAccess}});
    }

    // The folder has two excluded paths, so the separator between them matters, and it is hidden
    // while the file is not. That way the two objects differ in each field.
    const QList<EraObject> localObjects = {
        {u8("C:\\Данные\\Docs"), 1, {u8("C:\\Данные\\Docs\\tmp"), u8("C:\\Данные\\Docs\\cache")}, true},
        {QStringLiteral("C:\\a.txt"), 2, {}, false},
    };
    const QString localSource = eraSourceList(v, 1, QString(), localObjects);
    QStringList places;
    // From 6.6 a place has no TypePath: its kind follows from the connection that the access text
    // refers to. Before that the number stands beside the path, 3 for SFTP and 5 for WebDAV, and
    // before 5.0 the local folder is the one place.
    if (saved) {
        places << u8("FullPath=D:\\Копии") << QStringLiteral("AccessParam=");
        places << QStringLiteral("FullPath=/backups") << QStringLiteral("AccessParam=") + sftp;
        places << QStringLiteral("FullPath=disk:/b") << QStringLiteral("AccessParam=") + dav;
    } else {
        places << u8("fullpath=D:\\Копии") << QStringLiteral("TypePath=1") << QStringLiteral("accessParam=");
        if (clouds) {
            places << QStringLiteral("fullpath=/backups") << QStringLiteral("TypePath=3") << QStringLiteral("accessParam=") + sftp;
            places << QStringLiteral("fullpath=disk:/b") << QStringLiteral("TypePath=5") << QStringLiteral("accessParam=") + dav;
        }
    }
    const QString localPlaces = crlf(places);

    // Texts of tasks and copies: ANSI before 4.2.
    const auto putText = [&](const QString &table, const QString &column, int id, const QString &text) {
        if (ansi)
            SetAnsiText(cn, table, column, id, text);
        else
            RunSQLite(cn, QStringLiteral("UPDATE %1 SET %2=%3 WHERE id=%4").arg(table, column, InQuote(text)).arg(id), true,
                      false);
    };

    rows.group = AddGroup(cn, QStringLiteral("Group"));
    putText(QStringLiteral("Tasks"), QStringLiteral("name"), rows.group, u8("Группа"));

    // The local ZIP task with its schedule, command, mail, quota, run
    // conditions and archive settings in the forms of its time.
    QVariantMap local = {{"parent_id", rows.group}, {"DoArchive", 1}, {"IsScheduled", 1}, {"EmailNotifyType", 1},
                         {"NeedStorePath", 0}};
    // The same schedule in both forms: NDays 2, a run at 10:00 and an event of type 1. Its 30 is
    // called PKon before 7.0 and PauseBefore from then on.
    if (since(v, "7.0"))
        local.insert("RaspisCode", QStringLiteral(R"({"ByTime":{"ScheduleType":2,"NDays":2,"Times":[{"EvType":2,)"
                                                  R"("Time":"10:00"}]},"ByEvent":{"Events":[{"EvType":1,)"
                                                  R"("PauseBefore":30,"OnlyOneTime":false}]}})"));
    else
        local.insert("RaspisCode", QStringLiteral("RaspisCode_v=2 NDays=2 Time=(evType=2#time=10:00;evType=1#PKon=30)"));
    local.insert("ExpiredAction", 2);
    // From 4.0 one text of "#"-separated pairs holds the command. Before that its parts lie in six
    // columns, and ExecuteCommand_1 is just the command line, so the same column changes its
    // meaning at 4.0.
    if (since(v, "4.0.0.0"))
        local.insert("ExecuteCommand_1", QStringLiteral("NeedExecute=1#CommandLine=run.bat#Account=#LimitExecute=30"
                                                        "#PauseAfterExecute=5#BreakIfNoExecute=1"
                                                        "#WindowVisibilityState=MINIMIZED"));
    else
        addValues(local, {{"ExecuteCommand_1", "run.bat"}, {"WindowVisibilityState", "1=MINIMIZED"}, {"LimitExecute_1", "30"},
                      {"PauseAfterExecute_1", 5}, {"BreakIfNoExecute_1", 1}, {"NeedExecute_1", 1}});
    // A reference such as "@5;" takes the place of six columns with the mail server's data.
    if (saved)
        local.insert("EmailNotifyConnection", smtp);
    else
        addValues(local, {{"FromEmail", "f@x"}, {"SMTPHost", "smtp.x"}, {"SMTPPort", 25}, {"IsSMTPauth", 1}, {"SMTPlogin", "l"},
                      {"SMTPpwd", EncryptLightQK(kSmtpSecret)}});
    // The JSON text has a VolumeSize and no split flag, while the older columns need ZIPSplit=1
    // beside the size. The types not to compress differ on purpose of form: "mov,avi" in the JSON,
    // "avi" in the column.
    if (since(v, "6.3"))
        local.insert("ArchiveSettings", QStringLiteral(R"({"CompressionLevel":7,"Password":"cHc=","EncryptMethod":0,)"
                                                       R"("VolumeSize":700,"DoNotCompressTypes":"mov,avi","CheckIntegrity":true})"));
    else
        addValues(local, {{"ZIPcompressionLevel", 7}, {"ZIPpassword", "cHc="}, {"ZIPSplit", 1}, {"ZIPVolumeSize", 700},
                      {"ZIPDoNotCompressTypes", "avi"}});
    // A column of its own from 4.5; from 6.3 it stands beside the value of the same name in
    // ArchiveSettings.
    if (since(v, "4.5.0.0"))
        local.insert("CheckIntegrity", 1);
    // The 5 of QuotaFull is the second number in QuotaCount=1,5 from 6.4. Alg joins the text at
    // 6.5, so 6.4 needs a branch of its own.
    if (since(v, "6.5"))
        local.insert("QuotaFullBackups", QStringLiteral("DeleteOldBackups=1#Alg=3#QuotaCount=1,5#QuotaPeriod=0,30#QuotaSize=0,2"));
    else if (since(v, "6.4"))
        local.insert("QuotaFullBackups", QStringLiteral("DeleteOldBackups=1#QuotaCount=1,5#QuotaPeriod=0,30#QuotaSize=0,2"));
    else
        local.insert("QuotaFull", 5);
    // The numbers of the columns are not those of the JSON text: CondObjType 0 stands where
    // ObjectType is 2, and CondExists 1 where Exists is false. "5:20" holds the 5 packages and the
    // timeout of 20. The battery condition has no column before 6.7.
    if (since(v, "6.7"))
        local.insert("Cond", QStringLiteral(R"({"CondFileObject":{"IsEnabled":true,"ObjectType":2,"ObjectPath":"C:\\flag",)"
                                            R"("Exists":false},"CondHost":{"IsEnabled":true,"Host":"srv","Packages":5,)"
                                            R"("Timeout":20},"CondApp":{"IsEnabled":false,"App":"","Running":true},)"
                                            R"("CondBattery":{"IsEnabled":false,"BatteryPercentMin":30}})"));
    else
        addValues(local, {{"IsCondFileFolder", 1}, {"CondObjType", 0}, {"CondPath", "C:\\flag"}, {"CondExists", 1},
                      {"IsCondHost", 1}, {"Host", "srv"}, {"PingSettings", "5:20"}, {"IsCondApp", 0}, {"RunningType", 0}});
    // Nothing is written before 2.3; deleting emptied folders is a choice from 6.0.
    if (since(v, "6.0"))
        local.insert("DeleteSourceFilesSettings", QStringLiteral("NeedDelete=1#DeleteEmptyFolders=1"));
    else if (since(v, "2.3"))
        local.insert("DeleteSourceFilesSettings", QStringLiteral("NeedDelete=1"));
    rows.local = AddTask(cn, local);
    putText(QStringLiteral("Tasks"), QStringLiteral("name"), rows.local, u8("Архив 'дел'"));
    putText(QStringLiteral("Tasks"), QStringLiteral("comment"), rows.local, u8("Пятничный"));
    putText(QStringLiteral("Tasks"), QStringLiteral("SourceData"), rows.local, localSource);
    putText(QStringLiteral("Tasks"), QStringLiteral("StoragePaths"), rows.local, localPlaces);

    // The synchronisation task: deletes into the recycle bin (a choice from
    // 4.3), versions replaced from 6.0, seven copies from 6.5.
    QVariantMap sync = {{"name", "Sync"}, {"BackupType", 4}};
    // "Replace=ver" of the 6.x texts is Kind 2 in the JSON of 7.0, and Delete keeps its 2
    // throughout. SyncCountMax appears at 6.5. Before 6.0 columns hold the choice, and there is
    // none about replacing.
    if (since(v, "7.0"))
        sync.insert("SyncRules", QStringLiteral(R"({"Replace":{"Kind":2},"Delete":2,"SyncCountMax":7})"));
    else if (since(v, "6.5"))
        sync.insert("SyncRules", QStringLiteral("Replace=ver|Delete=2|SyncCountMax=7"));
    else if (since(v, "6.0"))
        sync.insert("SyncRules", QStringLiteral("Replace=ver|Delete=2"));
    else {
        sync.insert("DoNotDeleteSyncFiles", 0);
        if (since(v, "4.3.0.0"))
            sync.insert("MoveToRecycleSync", 1);
    }
    // Plain ASCII, the same bytes in ANSI and UTF-8, so it can go in with the row instead of
    // through putText.
    sync.insert("StoragePaths", crlf(saved ? QStringList{"FullPath=D:\\s", "AccessParam="}
                                           : QStringList{"fullpath=D:\\s", "TypePath=1", "accessParam="}));
    rows.sync = AddTask(cn, sync);
    // From 5.0 the source is a folder on the FTP server; older versions get the local list.
    putText(QStringLiteral("Tasks"), QStringLiteral("SourceData"), rows.sync,
            clouds ? eraSourceList(v, 2, ftp, {{QStringLiteral("/pub"), 1, {QStringLiteral("/pub/tmp")}, false}}) : localSource);

    QVariantMap sevenZip = {{"name", "7z"}, {"DoArchive", 2}};
    // Before 6.4 the row has no settings beyond its archive type.
    if (since(v, "6.4"))
        sevenZip.insert("ArchiveSettings", QStringLiteral(R"({"CompressionLevel":5,"EncryptFileNames":true})"));
    rows.sevenZip = AddTask(cn, sevenZip);
    putText(QStringLiteral("Tasks"), QStringLiteral("SourceData"), rows.sevenZip, localSource);

    if (clouds)
        rows.cloud = AddTask(cn, {{"name", "Cloud"},
                                  {"SourceData", eraSourceList(v, 4, cloud, {{QStringLiteral("disk:/a"), 2, {}, false}})}});

    // The long texts in the stored forms of their time (before 6.0): the
    // run log with its synchronisation result, the planned runs, the files
    // list of a copy (layout 7 from 4.5).
    const auto setStored = [&](const QString &table, const QString &column, int id, const QString &text) {
        // Used for versions before 6.0, with three forms in turn: deflated twice under a head
        // before 2.1, once from 2.1, and the UTF-16 form from 4.2.
        const QByteArray stored = since(v, "4.2.0.0") ? EraForm2(text) : EraBlockForm(text, !since(v, "2.1"));
        RunSQLite(cn, QStringLiteral("UPDATE %1 SET %2=%3 WHERE id=%4").arg(table, column, SqlLiteral(stored)).arg(id), true,
                  false);
    };
    const QString logText = u8("Запуск \"ok\"\r\nКонец\r\n");
    const QVariantMap logValues = {{"task_start", 45001.5}, {"status", 3}};
    if (since(v, "6.0"))
        rows.log = AddLog(cn, rows.local, logText, logValues);
    else {
        // AddLog stores its text in the service's present form, so the row is made with an empty
        // text and the old form is written over it.
        rows.log = AddLog(cn, rows.local, QString(), logValues);
        setStored(QStringLiteral("Log"), QStringLiteral("log"), rows.log, logText);
        QStringList result;
        for (int i = 0; i < 25; ++i)
            result << QStringLiteral("line %1").arg(i);
        // Before 6.0 the synchronisation result has a column of its own beside the log.
        setStored(QStringLiteral("Log"), QStringLiteral("SynchResult"), rows.log, crlf(result));
    }
    // The fraction .4166666667 is 10/24 of a day, the 10:00 of the schedule above. From 6.5 on no
    // planned runs are written.
    const QString timeTable = QStringLiteral("45002.4166666667\r\n45003.4166666667\r\n");
    if (since(v, "6.0") && !since(v, "6.5"))
        UpdateBlobText(cn, QStringLiteral("Tasks"), QStringLiteral("TimeTable"), QStringLiteral("id=%1").arg(rows.local),
                       timeTable, true);
    else if (!since(v, "6.0"))
        setStored(QStringLiteral("Tasks"), QStringLiteral("TimeTable"), rows.local, timeTable);
    // The previous state of the task from 6.0: a head, a line of 32 "-" and
    // records of six lines, seven from 6.8.
    if (since(v, "6.0")) {
        QStringList state{"H1", QString(32, QLatin1Char('-'))};
        for (const char *name : {"a", "b"}) {
            state << QString::fromLatin1(name) << QString() << "c" << "d" << "e" << "f";
            if (since(v, "6.8"))
                state << "-";
        }
        // The list is UTF-8 deflated without a length, like the files list. Two records make 14
        // lines with the head and the dashes, or 16 from 6.8.
        RunSQLite(cn,
                  QStringLiteral("UPDATE Tasks SET PrevSourceHash='h', PrevSourceFiles=%1 WHERE id=%2")
                      .arg(SqlLiteral(EraDeflate(crlf(state).toUtf8(), 9)))
                      .arg(rows.local),
                  true, false);
    }

    // Copies of the local task: its lists, a comment from 1.9, the password
    // of its archive, a files list from 6.0; and one without a files list.
    QVariantMap backup = {{"IsArchive", 1}, {"dtCreate", 45001.5}};
    // The same password; the column has another name from 6.3.
    if (since(v, "6.3"))
        backup.insert("ArchivePassword", QStringLiteral("cHc="));
    else
        backup.insert("ZIPpassword", QStringLiteral("cHc="));
    // Creation dates belong to the list from 6.8, so 6.0 to 6.7 get the shorter entries.
    if (since(v, "6.0"))
        backup.insert("FilesList", EraFilesList(since(v, "6.8")));
    rows.backup = AddBackup(cn, rows.local, backup);
    putText(QStringLiteral("Backups"), QStringLiteral("SourceData"), rows.backup, localSource);
    putText(QStringLiteral("Backups"), QStringLiteral("StoragePaths"), rows.backup, localPlaces);
    if (since(v, "1.9"))
        putText(QStringLiteral("Backups"), QStringLiteral("BackupComment"), rows.backup, u8("Пятница"));
    // Before 6.0 the copied files are listed in FilesOK, with a decimal comma in the date
    // ("45000,5") where the later list has a point. The empty string added at the end leaves a
    // blank last line.
    if (!since(v, "6.0")) {
        QStringList files = {"BackupPath=", "nFiles=1", "", u8("C:\\Данные\\a.txt"), u8("Данные|a.txt"), "45000,5", "10", "0"};
        if (since(v, "4.5.0.0"))
            files << "-";
        setStored(QStringLiteral("Backups"), QStringLiteral("FilesOK"), rows.backup, crlf(files + QStringList{""}));
    }
    if (since(v, "6.0")) {
        rows.incomplete = AddBackup(cn, rows.local);
        putText(QStringLiteral("Backups"), QStringLiteral("SourceData"), rows.incomplete, localSource);
        putText(QStringLiteral("Backups"), QStringLiteral("StoragePaths"), rows.incomplete, localPlaces);
    }

    // Versions before 4.7 have no garbage row.
    if (since(v, "4.7.0.0"))
        rows.garbage = AddGarbage(cn);

    // Must precede SetIniParams, which opens its own transaction: SQLite refuses a BEGIN inside an
    // open one.
    cn->Commit();

    // Parameters in the forms of their time.
    QList<QPair<QString, QString>> params = {{"PauseBeforeRunExpired", "3"}};
    // Column widths, gone since 6.8: one line per list before 2.0, then a
    // layout per column.
    if (!since(v, "6.8"))
        params << qMakePair(QStringLiteral("widths_VT_columns"),
                            since(v, "2.0") ? QStringLiteral("vtTasks:width=100;pos=0;vis=1\r\nvtSourceData:width=20;pos=0;vis=1")
                                            : QStringLiteral("vtTasks:100;50\r\nvtSourceData:20"));
    // From 6.6 this text is stored readable and ends in a reference such as "@5;". Before that it
    // carries the mail server's data too and is scrambled as a whole, unlike the task's settings,
    // where just the password is. The host has a blank on either side there.
    const QString service = QStringLiteral("NeedSendErrorsFromService=1#Subject=S#ToEmail=a@b");
    if (saved)
        params.append({"SMTPsettingsForErrorsInService", service + QStringLiteral("#ConnectionId=") + smtp});
    else
        params.append({"SMTPsettingsForErrorsInService",
                       EncryptLightQK(service + QStringLiteral("#FromEmail=f@x#SMTPHost= smtp.x #SMTPPort=25#IsSMTPAuth=1"
                                                               "#SMTPLogin=l#SMTPpwd=")
                                      + kSmtpSecret)});
    // One address under two names: EmailContactIfError became ContactEmail at 4.2.
    params.append(since(v, "4.2.0.0") ? qMakePair(QStringLiteral("ContactEmail"), QStringLiteral("help@x"))
                                      : qMakePair(QStringLiteral("EmailContactIfError"), QStringLiteral("help@x")));
    params.append({"TempFolder", folder + (since(v, "4.6.0.0") ? QStringLiteral("/Varnok Backup") : QStringLiteral("/VarnokBackup"))});
    if (since(v, "6.0"))
        params.append({"DuplicateSettings", u8("Folder=D:\\Дубли|Freq=SeveralDay")});
    else
        params << qMakePair(QStringLiteral("DuplicateSettingsFolder"), u8("D:\\Дубли"))
               << qMakePair(QStringLiteral("DuplicateSettingsEveryRunning"), QStringLiteral("1"));
    // As in the source lists, the direction moves into the mask: "-:*.tmp" replaces "*.tmp" with
    // IsInclusiveGlobalMask=0. The ratio 2.5 stays and just its parameter's name changes.
    if (since(v, "6.1"))
        params << qMakePair(QStringLiteral("GlobalMasks"), QStringLiteral("-:*.tmp"))
               << qMakePair(QStringLiteral("KoefMainFormAndPnlEmpty"), QStringLiteral("2.5"));
    else
        params << qMakePair(QStringLiteral("GlobalMasks"), QStringLiteral("*.tmp"))
               << qMakePair(QStringLiteral("IsInclusiveGlobalMask"), QStringLiteral("0"))
               << qMakePair(QStringLiteral("KoefFilesFormAndPnlEmpty"), QStringLiteral("2.5"));
    params.append({"RemindCheckUpdatesEveryDays", since(v, "6.0") ? QStringLiteral("60") : QStringLiteral("-1")});
    if (since(v, "4.8.0.0"))
        params << qMakePair(QStringLiteral("FirstInstallationDay"), QStringLiteral("44000"));
    // Before 4.0 the language is not in the catalogue but in qk.ini in the given folder.
    if (since(v, "4.0.0.0"))
        params << qMakePair(QStringLiteral("Lang"), QStringLiteral("ru"));
    else {
        QFile ini(folder + QStringLiteral("/qk.ini"));
        if (ini.open(QIODevice::WriteOnly))
            ini.write("[var]\r\nLang=ru\r\n");
    }
    SetIniParams(cn, params);
    // SetIniParams has written this Cyrillic value as ordinary text, so it is replaced afterwards
    // by its ANSI bytes. SetAnsiText finds a row by id, whereas this one is found by name. The row
    // exists, as a version before 4.2 is also one before 6.0.
    if (ansi)
        RunSQLite(cn,
                  QStringLiteral("UPDATE Ini SET value=CAST(X'%1' AS TEXT) WHERE name='DuplicateSettingsFolder'")
                      .arg(QString::fromLatin1(eraAnsi(u8("D:\\Дубли")).toHex())),
                  true, false);
    return rows;
}
