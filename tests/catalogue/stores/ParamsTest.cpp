// The parameter store against a real catalogue, with a second connection
// standing for the other programs that write the same table.
#include "support/CatalogueFixture.h"

#include "catalogue/engine/CatalogueRetries.h"
#include "catalogue/stores/Params.h"
#include "catalogue/engine/RunSQLite.h"
#include "foundation/stored/FilterDisplay.h"

#include <thread>

// Exercises the parameter list held in memory and its table Ini: loading, reading, changing,
// renaming, deleting and saving. LoadParams fills the list, SetParam changes it and writes the row
// only when asked to, and SaveParams later stores what differs from the last known stored values.
// The cases compare the memory, read through GetParam, with the table, read as one text. A second
// connection changes rows after loading, which makes the two differ on purpose.
class ParamsTest : public CatalogueTest {
protected:
    // The rows hold two traps for lookups: names that differ only in case, and a second "Lang"
    // with another value. Their order matters, since the first twin is the one read.
    void SetUp() override
    {
        CatalogueTest::SetUp();
        ASSERT_TRUE(RunSQLite(cn_.get(),
                              QStringLiteral("INSERT INTO Ini (name, value, comment) VALUES ('Lang', 'ru', 'c'), ('lang', 'en', NULL), "
                                             "('Queue', '[]', NULL), ('Lang', 'second', NULL)"),
                              true, false));
    }
    QString table() const
    {
        // The inner query sorts by id, so the joined text shows row order as well as values, and
        // an update in place can be told from a delete and insert.
        return scalar(QStringLiteral("SELECT group_concat(name || '=' || value, ';') FROM (SELECT * FROM Ini ORDER BY id)")).toString();
    }
    // Another program writes the table behind this one's back.
    void otherProgram(const QString &sql) const
    {
        // The connection closes on return, so it holds no lock when the case goes on.
        auto other = openSecond();
        ASSERT_TRUE(RunSQLite(other.get(), sql, true, false));
    }
};

TEST_F(ParamsTest, ReadingBeforeLoadingIsAnError)
{
    try {
        // Nothing has been loaded in this case. The empty default must not be returned, because
        // that would hide the wrong order of calls.
        GetParam(QStringLiteral("Lang"), QString());
        FAIL() << "must raise";
    } catch (const QKError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("GetParam(Lang): MassParams not loaded!"));
    }
}

TEST_F(ParamsTest, LoadedNamesAreExactAndTheFirstOfTwinsWins)
{
    LoadParams(cn_.get());
    EXPECT_EQ(MassParams().size(), 4);
    // "-" is stored nowhere, so getting it back means the name was not found.
    EXPECT_EQ(GetParam(QStringLiteral("Lang"), QStringLiteral("-")), QStringLiteral("ru"));
    EXPECT_EQ(GetParam(QStringLiteral("lang"), QStringLiteral("-")), QStringLiteral("en"));
    EXPECT_EQ(GetParam(QStringLiteral("LANG"), QStringLiteral("-")), QStringLiteral("-"));
    EXPECT_TRUE(IsParamExists(QStringLiteral("Queue")));
    EXPECT_FALSE(IsParamExists(QStringLiteral("Missing")));

    QString error;
    // A parameter whose presence matters must therefore not be given this value.
    SetParam(QStringLiteral("Odd"), QStringLiteral("default"), error);
    EXPECT_FALSE(IsParamExists(QStringLiteral("Odd"))) << "the value \"default\" reads as absent";
}

TEST_F(ParamsTest, SetInMemoryChangesInPlaceOrAppends)
{
    LoadParams(cn_.get());
    QString error;
    SetParam(QStringLiteral("Lang"), QStringLiteral("de"), error);
    SetParam(QStringLiteral("New"), QStringLiteral("1"), error);
    EXPECT_TRUE(error.isEmpty());
    const TMassParams list = MassParams();
    ASSERT_EQ(list.size(), 5);
    EXPECT_EQ(list[0].Name + QLatin1Char('=') + list[0].Value, QStringLiteral("Lang=de"));
    // Only the first "Lang" changes; its twin keeps its value and its place.
    EXPECT_EQ(list[3].Value, QStringLiteral("second"));
    EXPECT_EQ(list[4].Name + QLatin1Char('=') + list[4].Value, QStringLiteral("New=1"));
    EXPECT_EQ(table(), QStringLiteral("Lang=ru;lang=en;Queue=[];Lang=second")) << "memory only";
}

TEST_F(ParamsTest, SetWithSaveUpdatesOrInsertsTheRow)
{
    LoadParams(cn_.get());
    QString error;
    // The apostrophe would end an SQL literal early if the value were put into the statement
    // unescaped.
    SetParam(cn_.get(), QStringLiteral("Queue"), QStringLiteral("[{\"id\":1,\"name\":\"O'Brien\"}]"), true, error);
    SetParam(cn_.get(), QStringLiteral("Fresh"), QStringLiteral("x"), true, error);
    SetParam(cn_.get(), QStringLiteral("MemoryOnly"), QStringLiteral("y"), false, error);
    // Queue keeps its place because its row is updated, Fresh is a new row at the end, and
    // MemoryOnly is absent.
    EXPECT_EQ(table(), QStringLiteral("Lang=ru;lang=en;Queue=[{\"id\":1,\"name\":\"O'Brien\"}];Lang=second;Fresh=x"));
}

TEST_F(ParamsTest, RenameAndDelete)
{
    LoadParams(cn_.get());
    RenameParam(cn_.get(), QStringLiteral("Queue"), QStringLiteral("Queue2"));
    EXPECT_EQ(GetParam(QStringLiteral("Queue2"), QString()), QStringLiteral("[]"));
    // A name that is not in memory is still renamed in the table.
    otherProgram(QStringLiteral("INSERT INTO Ini (name, value) VALUES ('ByService', 's')"));
    // Only the row is renamed; the name is not taken into memory, which the last DelParam below
    // relies on.
    RenameParam(cn_.get(), QStringLiteral("ByService"), QStringLiteral("Renamed"));
    EXPECT_EQ(table(), QStringLiteral("Lang=ru;lang=en;Queue2=[];Lang=second;Renamed=s"));

    // The match is exact: both "Lang" rows stay.
    DelParam(cn_.get(), QStringLiteral("lang"));
    EXPECT_EQ(GetParam(QStringLiteral("lang"), QStringLiteral("-")), QStringLiteral("-"));
    // Not in memory: no statement, the row stays.
    DelParam(cn_.get(), QStringLiteral("Renamed"));
    EXPECT_EQ(table(), QStringLiteral("Lang=ru;Queue2=[];Lang=second;Renamed=s"));
}

// Saving writes what this program changed and leaves what the others
// wrote since the list was loaded.
TEST_F(ParamsTest, SaveKeepsWhatOtherProgramsWroteMeanwhile)
{
    LoadParams(cn_.get());
    otherProgram(QStringLiteral("UPDATE Ini SET value='[{\"id\":4}]' WHERE name='Queue';"
                                "INSERT INTO Ini (name, value) VALUES ('LastUpdateCheck', '46000')"));
    QString error;
    // Only these two names differ from what was loaded. Queue still reads "[]" in memory, and
    // writing it would undo the other program's value.
    SetParam(QStringLiteral("lang"), QStringLiteral("de"), error);
    SetParam(QStringLiteral("Added"), QStringLiteral("a'b"), error);
    SaveParams(cn_.get());
    EXPECT_EQ(table(), QStringLiteral("Lang=ru;lang=de;Queue=[{\"id\":4}];Lang=second;LastUpdateCheck=46000;Added=a'b"));

    // Saved values count as stored: saving again writes nothing new.
    otherProgram(QStringLiteral("UPDATE Ini SET value='by updater' WHERE name='Added'"));
    // Memory still holds a'b for "Added", yet the updater's text survives because that value was
    // already saved.
    SaveParams(cn_.get());
    EXPECT_TRUE(table().endsWith(QStringLiteral("Added=by updater")));
}

TEST_F(ParamsTest, SaveWritesEverythingIntoAFreshTable)
{
    LoadParams(cn_.get());
    ASSERT_TRUE(RunSQLite(cn_.get(), QStringLiteral("DELETE FROM Ini"), true, false));
    // Forgets the loaded names too, so only A and B are left to be written to the emptied table.
    ClearParams();
    QString error;
    SetParam(QStringLiteral("A"), QStringLiteral("1"), error);
    SetParam(QStringLiteral("B"), QStringLiteral("2"), error);
    SaveParams(cn_.get());
    EXPECT_EQ(table(), QStringLiteral("A=1;B=2"));
}

TEST_F(ParamsTest, FailedSaveRollsBackAndDoesNotRaise)
{
    LoadParams(cn_.get());
    // Keeps the number of attempts small, as the trigger refuses every one of them.
    CatalogueRetrySettings().maxTries = 2;
    // Only the insert of "Bad" fails, and ABORT undoes just that statement. The update of "Lang"
    // in the same save goes back only if the whole transaction is rolled back.
    cn_->ExecSQL(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON Ini WHEN new.name='Bad' BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
    QString error;
    SetParam(QStringLiteral("Lang"), QStringLiteral("fr"), error);
    SetParam(QStringLiteral("Bad"), QStringLiteral("1"), error);
    EXPECT_NO_THROW(SaveParams(cn_.get()));
    EXPECT_EQ(table(), QStringLiteral("Lang=ru;lang=en;Queue=[];Lang=second"));
    EXPECT_TRUE(trace().contains(QStringLiteral("SaveParams error: refused")));
    EXPECT_FALSE(cn_->InTransaction());
}

// Worker threads read while the main thread writes.
TEST_F(ParamsTest, ReadersAndAWriterAtOnce)
{
    LoadParams(cn_.get());
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i)
        readers.emplace_back([&] {
            // An empty answer counts as bad too: "Lang" is in the list throughout, so the default
            // must not appear.
            while (!stop) {
                const QString v = GetParam(QStringLiteral("Lang"), QString());
                if (v != QLatin1String("ru") && !v.startsWith(QLatin1Char('v')))
                    ++bad;
            }
        });
    QString error;
    // Odd steps change "Lang" in place; even ones use 25 other names, from Other0 to Other48,
    // which are appended at first and changed later. Readers thus meet both a growing list and
    // changing values.
    for (int i = 0; i < 20000; ++i)
        SetParam(i % 2 ? QStringLiteral("Lang") : QStringLiteral("Other%1").arg(i % 50), QStringLiteral("v%1").arg(i), error);
    // Must be set before the joins, or the readers would loop for ever.
    stop = true;
    for (auto &t : readers)
        t.join();
    EXPECT_EQ(bad, 0);
}

TEST_F(ParamsTest, FilterDisplaysShowTheGlobalMasksOfTheLoadedList)
{
    ASSERT_TRUE(RunSQLite(cn_.get(), QStringLiteral("INSERT INTO Ini (name, value) VALUES ('GlobalMasks', '-:*.tmp;*.bak')"),
                          true, false));
    LoadParams(cn_.get());
    // The leading "-:" turns the masks into exclusions, shown as "кроме" and without the prefix.
    EXPECT_EQ(GetFF_st(QStringLiteral("@"), {}, {}, {}, {}), QStringLiteral("[116]Маски: [167]кроме *.tmp; *.bak"));
    QString error;
    SetParam(QStringLiteral("GlobalMasks"), QStringLiteral("*.doc"), error);
    // The display follows the list in memory: no save or reload comes between.
    EXPECT_EQ(GetFF_st(QStringLiteral("@"), {}, {}, {}, {}), QStringLiteral("[116]Маски: *.doc"));
    ClearParams();
    // After clearing, the display shows no masks, whereas GetParam on a list not loaded raises.
    EXPECT_EQ(GetFF_st(QStringLiteral("@"), {}, {}, {}, {}), QStringLiteral("[116]Маски: "));
    // Takes the source out again, so that it does not carry over into later cases.
    SetGlobalMasksSource({});
}
