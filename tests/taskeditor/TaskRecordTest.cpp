// Tasks and groups written into and read back from a real encrypted catalogue.
#include "catalogue/engine/CatalogueRetries.h"
#include "catalogue/stores/Params.h"
#include "catalogue/engine/RunSQLite.h"
#include "catalogue/stores/SavedConnections.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/stored/FileFilterTexts.h"
#include "foundation/stored/StoredTexts.h"
#include "foundation/text/QKError.h"
#include "support/CatalogueBuilder.h"
#include "support/PythonJson.h"
#include "support/ScheduleItems.h"
#include "support/TempDir.h"
#include "support/TestInstallation.h"
#include "taskeditor/TaskRecord.h"
#include "taskeditor/TaskCatalogueFixture.h"
#include "taskeditor/TaskRecordFixtures.h"

#include <gtest/gtest.h>

namespace {

using namespace taskfixtures;

// The helpers query the table directly instead of going through LoadTaskRecord, so a mistake that
// saving and loading have in common still shows up in the stored text.
class TaskRecordTest : public TaskCatalogueTest {
protected:
    // Only the first field of the result is read. Tests that need several values join them with ||
    // into one.
    QVariant scalar(const QString &sql) const
    {
        std::unique_ptr<TSQLiteQuery> qr;
        RunSQLite(cn_.get(), sql, true, qr, true, false);
        return qr->Fields(0).Value();
    }
    // The name is pasted into the SQL unquoted, so it may also be an expression such as
    // length(name). The conversion to text makes NULL look like an empty string, which is why
    // tests use typeof() where the difference matters.
    QString column(int id, const char *name) const
    {
        return scalar(QStringLiteral("SELECT %1 FROM Tasks WHERE id=%2").arg(QLatin1String(name)).arg(id)).toString();
    }
};

} // namespace

TEST_F(TaskRecordTest, EveryKindOfTaskAndGroupReadsBackAsWritten)
{
    // The group is saved before the table of cases is built, because the differential task needs
    // its id as parent.
    TTaskRecord g = group();
    SaveTaskRecord(cn_.get(), g);
    ASSERT_GT(g.id, 0);
    const struct {
        const char *name;
        TTaskRecord task;
    } cases[] = {
        {"group", g},
        {"full copy, ZIP, local sources", fullZip()},
        {"differential, 7z, in a group", differential7z(g.id)},
        {"incremental, plain copy, FTP sources and destination", incrementalFromFtp()},
        {"synchronisation", synchronisation()},
    };
    for (const auto &c : cases) {
        TTaskRecord t = c.task;
        // Only the group arrives with an id. The tasks are inserted here, and the save puts the
        // new id into t, which the load below relies on.
        if (t.id == 0)
            SaveTaskRecord(cn_.get(), t);
        const TTaskRecord back = LoadTaskRecord(cn_.get(), t.id);
        EXPECT_EQ(written(back), written(t)) << c.name;
        EXPECT_EQ(back.TaskType, t.TaskType) << c.name;
        // A group is expected at the top level whatever its record says, while a task must come
        // back with the parent it was given.
        EXPECT_EQ(back.parent_id, t.IsGroup() ? kTopLevelParent : t.parent_id) << c.name;
        EXPECT_TRUE(back.IsEnabled) << c.name;

        // Written again unchanged, the row stays the same.
        const QString before = column(t.id, "name || '|' || ifnull(Cond,'') || '|' || ifnull(RaspisCode,'')");
        // The loaded record carries the row's id, so saving it takes the update path and must not
        // insert a second row.
        TTaskRecord again = back;
        SaveTaskRecord(cn_.get(), again);
        EXPECT_EQ(again.id, t.id) << c.name;
        EXPECT_EQ(written(LoadTaskRecord(cn_.get(), t.id)), written(t)) << c.name;
        // ifnull() is needed because a single NULL would turn the whole joined expression into
        // NULL, and two such results would compare equal without proving anything.
        EXPECT_EQ(column(t.id, "name || '|' || ifnull(Cond,'') || '|' || ifnull(RaspisCode,'')"), before) << c.name;
    }
    // One group and four tasks. A higher count would mean that one of the repeated saves had
    // inserted a row.
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM Tasks")).toInt(), 5);
}

TEST_F(TaskRecordTest, StoredColumnsHoldTheStoredForms)
{
    // The expected texts are spelled out here instead of being built with the packing functions,
    // so a change of the stored format fails this test even if it still reads back correctly.
    TTaskRecord t = fullZip();
    SaveTaskRecord(cn_.get(), t);
    EXPECT_EQ(column(t.id, "name"), QStringLiteral("Documents"));
    // The fixture sets only the pause of this command. The limit of 30 and HIDE are therefore the
    // defaults, and they are written out even though the command is switched off.
    EXPECT_EQ(column(t.id, "ExecuteCommand_2"),
              QStringLiteral("NeedExecute=0#PauseBeforeExecute=10#CommandLine=#Account=#LimitExecute=30"
                             "#WindowVisibilityState=HIDE"));
    EXPECT_EQ(column(t.id, "DeleteSourceFilesSettings"),
              QStringLiteral("Algorithm=1#DeleteSelfFolder=0#DeleteEmptyFolders=1#MoveToRecycle=0"));
    EXPECT_EQ(column(t.id, "ArchiveExt"), QStringLiteral("bak"));
    EXPECT_EQ(column(t.id, "ActionAfterTask"), QStringLiteral("shutdown"));
    // typeof() returns null for a NULL column and text for a stored string, even an empty one, so
    // this result proves that both columns are really NULL.
    EXPECT_EQ(scalar(QStringLiteral("SELECT typeof(SyncRules) || typeof(TimeTable) FROM Tasks WHERE id=%1").arg(t.id)),
              QStringLiteral("nullnull"));
    // Both sizes of a new row start as 0, and the two texts joined give 00.
    EXPECT_EQ(column(t.id, "SourceDataSize") + column(t.id, "BackupsSize"), QStringLiteral("00"));
    // Every JSON column parses in python and keeps its member order and layout.
    for (const char *json : {"ArchiveSettings", "Cond"}) {
        const QString text = column(t.id, json);
        // The stored layout is fixed as well: Windows line ends and an indent of four spaces.
        EXPECT_TRUE(text.startsWith(QLatin1String("{\r\n    \""))) << json;
        // Python parses the text and writes it again with plain line feeds, so the stored text is
        // brought to the same line ends before comparing. A changed member order or spacing makes
        // the two differ.
        EXPECT_EQ(PythonJsonRedump(text).toStdString(), WithLF(text).toStdString()) << json;
    }

    TTaskRecord s = synchronisation();
    SaveTaskRecord(cn_.get(), s);
    // The counter of a new row is 1, although the fixture's maximum is 25.
    EXPECT_EQ(column(s.id, "SyncCount"), QStringLiteral("1"));
    // The fixture does fill QuotaFullBackups, so NULL here shows that the save drops what does not
    // apply to a synchronisation.
    EXPECT_EQ(scalar(QStringLiteral("SELECT typeof(QuotaFullBackups) || typeof(ArchiveSettings) FROM Tasks WHERE id=%1").arg(s.id)),
              QStringLiteral("nullnull"));
    const QString rules = column(s.id, "SyncRules");
    EXPECT_EQ(PythonJsonRedump(rules).toStdString(), WithLF(rules).toStdString());

    TTaskRecord d = differential7z(-1);
    SaveTaskRecord(cn_.get(), d);
    for (const char *json : {"RaspisCode", "RaspisCodeSmall", "ArchiveSettings"}) {
        const QString text = column(d.id, json);
        EXPECT_EQ(PythonJsonRedump(text).toStdString(), WithLF(text).toStdString()) << json;
    }
    // Both schedules come from daily() and differ only in their time, so the difference is made by
    // the column they are saved to.
    EXPECT_TRUE(column(d.id, "RaspisCode").contains(QLatin1String("ExpiredAction")));
    EXPECT_FALSE(column(d.id, "RaspisCodeSmall").contains(QLatin1String("ExpiredAction")));
    EXPECT_EQ(scalar(QStringLiteral("SELECT typeof(StopGroupIfError) FROM Tasks WHERE id=%1").arg(d.id)),
              QStringLiteral("null")); // not in a group: the box is off
}

TEST_F(TaskRecordTest, EmptyListsClearTheirTextsAndTypedTextsKeepTheirBoxLimits)
{
    TTaskRecord t = fullZip();
    SaveTaskRecord(cn_.get(), t);
    // The lambda holds t by reference and can be called again after each save. A joined result
    // such as texttexttext covers three columns at once.
    const auto types = [&] {
        return scalar(QStringLiteral("SELECT typeof(SourceData) || typeof(StoragePaths) || typeof(ArchiveSettings)"
                                     " FROM Tasks WHERE id=%1").arg(t.id)).toString();
    };
    EXPECT_EQ(types(), QStringLiteral("texttexttext"));
    // Every source and destination removed and no archive any more: no old text stays behind.
    t.Sources.clear();
    t.StoragePaths.clear();
    t.DoArchive = akPlainCopy;
    // This save updates an existing row. Emptied lists must be written as NULL explicitly, since a
    // column left out of the update would keep its old text.
    SaveTaskRecord(cn_.get(), t);
    EXPECT_EQ(types(), QStringLiteral("nullnullnull"));
    const TTaskRecord back = LoadTaskRecord(cn_.get(), t.id);
    EXPECT_TRUE(back.Sources.isEmpty());
    EXPECT_TRUE(back.StoragePaths.isEmpty());

    // Texts longer than their boxes keep what the box holds; the archive
    // extension is not trimmed.
    t.name = QString(300, QLatin1Char('n'));
    // 601 characters go in and 511 are kept. The length alone does not tell whether the leading
    // space survives.
    t.comment = QStringLiteral(" ") + QString(600, QLatin1Char('c'));
    t.ArchiveExt = QStringLiteral(" bak ");
    SaveTaskRecord(cn_.get(), t);
    // The spaces around bak are expected back, so the extension is stored exactly as typed, up to
    // its own limit of 100 characters checked below.
    EXPECT_EQ(column(t.id, "length(name) || '|' || length(comment) || '|' || ArchiveExt"), QStringLiteral("250|511| bak "));
    t.ArchiveExt = QString(150, QLatin1Char('e'));
    SaveTaskRecord(cn_.get(), t);
    EXPECT_EQ(column(t.id, "length(ArchiveExt)"), QStringLiteral("100"));
    TTaskRecord g = group();
    g.name = QString(300, QLatin1Char('g'));
    g.Subject = QString(200, QLatin1Char('s'));
    SaveTaskRecord(cn_.get(), g);
    // Groups have limits of their own: 252 characters for the name, where a task keeps 250, and
    // 149 for the subject.
    EXPECT_EQ(column(g.id, "length(name) || '|' || length(Subject)"), QStringLiteral("252|149"));
}

TEST_F(TaskRecordTest, NewRowsGoAfterTheirSiblingsAndUpdatesKeepTheirPlace)
{
    TTaskRecord g = group();
    SaveTaskRecord(cn_.get(), g);
    TTaskRecord a = differential7z(g.id), b = differential7z(g.id), top = fullZip();
    SaveTaskRecord(cn_.get(), a);
    SaveTaskRecord(cn_.get(), b);
    SaveTaskRecord(cn_.get(), top);
    // Places are counted separately under each parent. Inside the group the two tasks get 1 and 2,
    // while the top-level task gets 2 because the group already holds 1 there.
    EXPECT_EQ(column(a.id, "sort"), QStringLiteral("1"));
    EXPECT_EQ(column(b.id, "sort"), QStringLiteral("2"));
    EXPECT_EQ(column(top.id, "sort"), QStringLiteral("2")); // after the group at the top level

    // An existing row is updated, parent and place untouched; the run-state
    // columns follow the options.
    TTaskRecord changed = LoadTaskRecord(cn_.get(), a.id);
    changed.name = QStringLiteral("Renamed");
    // The new parent is set only to show that an update ignores it. Moving a task is left to the
    // caller of the save.
    changed.parent_id = kTopLevelParent;
    // The size is set by SQL, so the next save shows whether it leaves the run state of an
    // existing row alone.
    RunSQLite(cn_.get(), QStringLiteral("UPDATE Tasks SET SourceDataSize='123' WHERE id=%1").arg(a.id), true, false);
    SaveTaskRecord(cn_.get(), changed);
    EXPECT_EQ(column(a.id, "name || '|' || parent_id || '|' || sort || '|' || SourceDataSize"),
              QStringLiteral("Renamed|%1|1|123").arg(g.id));
    // The first option resets the data sizes. Without it the 123 set above was kept, with it the
    // column goes back to 0.
    SaveTaskRecord(cn_.get(), changed, {true, false});
    EXPECT_EQ(column(a.id, "SourceDataSize"), QStringLiteral("0"));

    TTaskRecord s = synchronisation();
    SaveTaskRecord(cn_.get(), s);
    RunSQLite(cn_.get(), QStringLiteral("UPDATE Tasks SET SyncCount=3 WHERE id=%1").arg(s.id), true, false);
    SaveTaskRecord(cn_.get(), s);
    EXPECT_EQ(column(s.id, "SyncCount"), QStringLiteral("3"));
    // The second option sets the counter to the record's maximum, 25, and not to the 1 that a new
    // row gets. The plain save before it left the 3 untouched.
    SaveTaskRecord(cn_.get(), s, {false, true});
    EXPECT_EQ(column(s.id, "SyncCount"), QStringLiteral("25"));
}

TEST_F(TaskRecordTest, ValuesThatCannotBeStoredWriteNothing)
{
    TTaskRecord t = fullZip();
    // Inside a stored command # separates the parts, so a command line containing it could not be
    // read back and has to be refused.
    t.ExecuteCommand_1.CommandLine = QStringLiteral("before.cmd #1");
    EXPECT_THROW(SaveTaskRecord(cn_.get(), t), QKError);
    t = fullZip();
    // Sources are stored line by line, so a line break inside a path would be read as the start of
    // another entry.
    t.Sources[0].FullPath = QStringLiteral("C:\\two\nlines");
    EXPECT_THROW(SaveTaskRecord(cn_.get(), t), QKError);
    t = differential7z(-1);
    // Deleting the sources cannot be combined with a differential backup. This is a forbidden
    // combination of options, not an unstorable text, and raises EAssertionFailed.
    t.DeleteSourceFilesSettings.Enabled = true;
    EXPECT_THROW(SaveTaskRecord(cn_.get(), t), EAssertionFailed);
    // Counting after all three attempts shows that none of them left a row behind.
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM Tasks")).toInt(), 0);

    // An update that fails keeps the stored row.
    TTaskRecord ok = fullZip();
    SaveTaskRecord(cn_.get(), ok);
    ok.name = QStringLiteral("changed");
    // The comma separates user and password in the stored account. The name set above is valid by
    // itself, so finding the old name afterwards proves that the update was refused as a whole.
    ok.ExecuteCommand_2.AccountUser = QStringLiteral("a,b");
    EXPECT_THROW(SaveTaskRecord(cn_.get(), ok), QKError);
    EXPECT_EQ(column(ok.id, "name"), QStringLiteral("Documents"));
}

TEST_F(TaskRecordTest, ReadingRowsOfOtherWritersAndBrokenRows)
{
    // A row with only the columns every catalogue has: the defaults apply.
    const int bare = AddTask(cn_.get(), {{QStringLiteral("name"), QStringLiteral("bare")}});
    const TTaskRecord t = LoadTaskRecord(cn_.get(), bare);
    EXPECT_EQ(t.EncryptedFilesAction, efErrorAndCancel);
    // A missing value stays distinct from a limit of 0, which is why the field is optional.
    EXPECT_FALSE(t.DiskSpaceWarning.has_value());
    EXPECT_TRUE(t.ReplaceBackupIfExists && t.NeedCheckPrevBackupOnDisk && t.NeedCheckFreeDiskSpace);
    EXPECT_EQ(t.ExecuteCommand_1.WindowVisibilityState, QStringLiteral("HIDE"));
    EXPECT_FALSE(t.Cond.Battery.IsEnabled);
    EXPECT_TRUE(t.RaspisCode.IsEmpty());
    EXPECT_TRUE(t.Sources.isEmpty());

    EXPECT_THROW(LoadTaskRecord(cn_.get(), 999), EAssertionFailed);

    // The settings lack only CheckIntegrity, which the reader insists on for a ZIP archive. The
    // error must name the task, its id, the column and the missing member.
    const int zip = AddTask(cn_.get(), {{QStringLiteral("DoArchive"), 1},
                                        {QStringLiteral("ArchiveSettings"),
                                         QStringLiteral(R"({"CompressionLevel":1,"Password":"","VolumeSize":0,"DoNotCompressTypes":""})")}});
    try {
        LoadTaskRecord(cn_.get(), zip);
        // Reached only if the load returns without throwing.
        ADD_FAILURE();
    } catch (const QKError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("[9040]Задание \"Task\" (id=%1), столбец ArchiveSettings: "
                                              "Node \"CheckIntegrity\" not found")
                                   .arg(zip));
    }
    // Type 4 is a synchronisation, and a row of that type without stored SyncRules cannot be
    // loaded.
    const int sync = AddTask(cn_.get(), {{QStringLiteral("BackupType"), 4}});
    EXPECT_THROW(LoadTaskRecord(cn_.get(), sync), EAssertionFailed);
    // Hostile stored values: each names the task, the column and what is wrong.
    const QString deep = QString(100000, QLatin1Char('[')) + QString(100000, QLatin1Char(']'));
    // Each entry puts one value into one column, with more supplying other columns the case
    // depends on. 4294967297 is 2^32 + 1 and would become a harmless-looking 1 if cut to 32 bits,
    // and 300 would become 44 in a byte, so the range must be checked before the value is
    // narrowed. The deep text nests 100000 brackets to show that reading stops at the limit of 64
    // levels.
    const struct {
        const char *column;
        QVariant value;
        QVariantMap more;
        const char *what;
    } hostile[] = {
        {"Cond", QStringLiteral("[]"), {}, "column Cond: TaskFrm: CondJSON parse error"},
        {"Cond", deep, {}, "column Cond: TaskFrm: CondJSON parse error: nested deeper than 64 levels"},
        {"Cond", QStringLiteral(R"({"CondFileObject": {"ObjectType": 18446744073709551615}})"), {},
         "column Cond: JSON member \"ObjectType\" has a value of the wrong type or out of range: 18446744073709551615"},
        {"RaspisCode", QStringLiteral("{\"ByTime\": ") + deep + QLatin1Char('}'), {},
         "column RaspisCode: The schedule code is nested deeper than 64 levels: {\"ByTime\": [[[["},
        {"ArchiveSettings", QStringLiteral("{}"), {{"DoArchive", 3}}, "column ArchiveSettings: Unknown archive kind: DoArchive=3"},
        {"ArchiveSettings",
         QStringLiteral(R"({"CompressionLevel":4294967297,"Password":"","VolumeSize":0,"DoNotCompressTypes":"","CheckIntegrity":false})"),
         {{"DoArchive", 1}}, "column ArchiveSettings: TaskFrm: not IsIntNumeric(CompressionLevel)"},
        {"BackupType", QStringLiteral("4294967297"), {}, "Column BackupType: 4294967297 is out of range (0 to 255)"},
        {"DiskSpaceWarning", QStringLiteral("4294967297"), {},
         "Column DiskSpaceWarning: 4294967297 is out of range (-2147483648 to 2147483647)"},
        {"TaskType", 300, {}, "Column TaskType: 300 is out of range (0 to 255)"},
        {"SourceData", QStringLiteral("AccessParam=\r\n----\r\nFullPath=C:\\a\r\nObjectType=300\r\nObjectAccessParam=\r\n"
                                      "DestPathLevel=0\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n"),
         {}, "column SourceData: ObjectType is out of range (0 to 255): 300"},
    };
    for (const auto &h : hostile) {
        SCOPED_TRACE(h.what);
        // The value under test is inserted after the extra columns, so it wins if both name the
        // same column.
        QVariantMap values = h.more;
        values.insert(QString::fromLatin1(h.column), h.value);
        const int id = AddTask(cn_.get(), values);
        try {
            LoadTaskRecord(cn_.get(), id);
            ADD_FAILURE();
        } catch (const QKError &e) {
            // The two Russian words are replaced so that the expected texts above can be written
            // in English.
            const QString message = QString(e.message()).replace(QStringLiteral("[9040]Задание"), QStringLiteral("Task"))
                                        .replace(QStringLiteral("столбец"), QStringLiteral("column"));
            EXPECT_TRUE(message.contains(QString::fromUtf8(h.what))) << message.toStdString();
            // Some of the stored values are about 200000 characters long, so the message may quote
            // only the beginning of them.
            EXPECT_LT(message.size(), 300);
        }
    }

    // NTFS permissions are read only for local sources.
    TTaskRecord remote = incrementalFromFtp();
    SaveTaskRecord(cn_.get(), remote);
    // The fixture has the switch off, so it is turned on by SQL to show that loading itself clears
    // it for an FTP source.
    RunSQLite(cn_.get(), QStringLiteral("UPDATE Tasks SET NeedCopyNTFS=1 WHERE id=%1").arg(remote.id), true, false);
    EXPECT_FALSE(LoadTaskRecord(cn_.get(), remote.id).NeedCopyNTFS);
}
