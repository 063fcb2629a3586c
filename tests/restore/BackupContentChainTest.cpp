/*
 * Checks which backups PrepareBackupContent selects for viewing or summarising, and when it
 * refuses. A test writes backup rows to the database, loads them into the list with read(), then
 * calls open(), which focuses a row and fills inputs_ from it. The rows must exist before read(),
 * because the list is a snapshot that does not follow later database changes. ScriptedBoxes
 * replaces the message box handler, so questions and errors raised on the way are answered without
 * a user and can be counted afterwards.
 */
#include "DeletionFixture.h"

#include "mainlists/BackupsList.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/diagnostics/MessageBoxes.h"
#include "foundation/text/Scramble.h"
#include "restore/BackupContentChain.h"
#include "support/BackupsPageRecorder.h"

namespace {

// Answers the boxes in turn (an input box with its text) and records them.
class ScriptedBoxes {
public:
    struct Answer {
        int result;
        QString input;
    };
    explicit ScriptedBoxes(QList<Answer> answers) : answers_(std::move(answers))
    {
        // The handler captures this, so the object must stay at its address and remain alive while
        // boxes can appear. The destructor removes whatever handler is installed, so keep one
        // instance alive at a time; the tests use block scopes for that.
        SetMessageBoxHandler([this](const BoxRequest &r) {
            // Recorded before an answer is chosen, so a box nobody scripted still shows up in the
            // counts.
            requests << r;
            BoxAnswer a;
            if (!answers_.isEmpty()) {
                const Answer next = answers_.takeFirst();
                a.result = next.result;
                a.inputText = next.input;
            } else {
                // Once the script runs out a box gets OK with no text set, so an unexpected box
                // fails an assertion rather than blocking the run.
                a.result = kBoxResultOk;
            }
            return a;
        });
    }
    ~ScriptedBoxes() { SetMessageBoxHandler(nullptr); }
    int inputs() const
    {
        int n = 0;
        // The comparison adds 1 for an input box and 0 for another kind, so warnings and errors
        // are left out.
        for (const BoxRequest &r : requests)
            n += r.kind == BoxKind::Input;
        return n;
    }
    QList<BoxRequest> requests;

private:
    QList<Answer> answers_;
};

class BackupContentChainTest : public DeletionTest {
protected:
    void SetUp() override
    {
        DeletionTest::SetUp();
        task_ = AddTask(cn_.get(), {{"name", "Docs"}, {"BackupType", 3}});
    }
    // A backup with a fixed id, created in id order.
    void backup(int id, int type, int fullId, const QString &password = QString(), int placeCount = 1)
    {
        QList<TStoragePath> list;
        for (int i = 0; i < placeCount; ++i)
            list << local(QStringLiteral("D:\\b%1\\p%2.zip").arg(id).arg(i));
        // The id drives both the date and the paths: id 40 with two places gets dtCreate 40040 and
        // D:\b40\p0.zip and D:\b40\p1.zip. Without a password the column is stored as null.
        AddBackup(cn_.get(), task_, {{"id", id}, {"ThisBackupType", type}, {"Backup_id_full", fullId}, {"dtCreate", 40000 + id},
                                     {"IsArchive", 1}, {"StoragePaths", places(list)},
                                     {"ArchivePassword", password.isEmpty() ? QVariant() : QVariant(EncryptLightQK(password))}});
    }
    void read()
    {
        // These values must match the row made in SetUp, whose id is in task_ and whose BackupType
        // is 3.
        TTask task;
        task.id = task_;
        task.TaskType = 1;
        task.BackupType = 3;
        ASSERT_EQ(RequeryBackups(list_, task, 0, page_), 1);
    }
    void focus(int id, int place = 0)
    {
        // Place 0 is the backup's own row and place n is its child n - 1, so place 1 selects
        // Child(0). ASSERT_NE needs a function returning void, which is why this is separate from
        // open().
        TVTNode *top = list_.FindTopRow(id);
        ASSERT_NE(top, nullptr) << id;
        list_.SetFocusedNode(place == 0 ? top : top->Child(place - 1));
    }
    bool open(int id, TContentMode mode, int place = 0)
    {
        focus(id, place);
        // Start from fresh inputs so that a value left by the previous opening cannot satisfy an
        // expectation.
        inputs_ = TBackupContentInputs();
        return PrepareBackupContent(list_, mode, QStringLiteral("layout"), QStringLiteral("Combine"), cn_.get(), inputs_);
    }

    int task_ = 0;
    TBackupsModel list_;
    BackupsPageRecorder page_;
    TBackupContentInputs inputs_;
};

TEST_F(BackupContentChainTest, ViewAndSummaryChainsOfEveryType)
{
    // Type 1 is a full backup, 2 differential and 3 incremental. Backups 15 to 50 hang on full
    // backup 10, and 70 hangs on 60, so a chain that strays into the other one is noticed.
    backup(10, 1, 0);
    backup(15, 2, 10);
    backup(20, 3, 10);
    backup(40, 3, 10, QString(), 2);
    backup(50, 3, 10);
    backup(60, 1, 0);
    backup(70, 3, 60);
    read();
    // A summary of incremental 40 takes full backup 10 and the earlier incremental 20 but skips
    // differential 15. A summary of full backup 10 takes in its dependants, while View lists just
    // the chosen id.
    const struct {
        int id;
        TContentMode mode;
        const char *ids;
    } cases[] = {
        {40, TContentMode::Summary, "10,20,40"}, // the later incremental 50 stays out
        {40, TContentMode::View, "40"},
        {10, TContentMode::Summary, "10,15,20,40,50"},
        {10, TContentMode::View, "10"},
        {15, TContentMode::Summary, "10,15"},
        {15, TContentMode::View, "15"},
        {70, TContentMode::Summary, "60,70"},
    };
    ScriptedBoxes boxes({});
    for (const auto &c : cases) {
        ASSERT_TRUE(open(c.id, c.mode)) << c.id;
        EXPECT_EQ(inputs_.backups_st_in, QLatin1String(c.ids)) << c.id;
        EXPECT_EQ(inputs_.lblSummary, c.mode == TContentMode::Summary ? QStringLiteral("Combine") : QString()) << c.id;
        EXPECT_EQ(inputs_.vtBackups_ColumnSettings_in, QStringLiteral("layout"));
        EXPECT_FALSE(inputs_.IsSync);
    }
    EXPECT_TRUE(boxes.requests.isEmpty());

    // The second place's row of a backup opens that place.
    ASSERT_TRUE(open(40, TContentMode::Summary, 1));
    EXPECT_EQ(inputs_.PlaceIx_in, 1);
    EXPECT_EQ(inputs_.backups_st_in, QStringLiteral("10,20,40"));

    // A synchronisation copy opens alone, with its first place as the destination.
    const int sync = AddBackup(cn_.get(), task_, {{"ThisBackupType", 4}, {"dtCreate", 50000},
                                                  {"StoragePaths", places({local(QStringLiteral("D:\\mirror")),
                                                                           local(QStringLiteral("D:\\second"))})}});
    // Reload, since the new row is not yet in list_ and focus() would not find it.
    read();
    ASSERT_TRUE(open(sync, TContentMode::Summary));
    EXPECT_EQ(inputs_.backups_st_in, QString::number(sync));
    EXPECT_TRUE(inputs_.IsSync);
    EXPECT_EQ(inputs_.DestinationFolder_in.FullPath, QStringLiteral("D:\\mirror"));
}

TEST_F(BackupContentChainTest, MissingFullBackupAndBackupsDeletedMeanwhileOpenNothing)
{
    backup(10, 1, 0);
    backup(20, 3, 10);
    // Backups 30 and 40 name full backups 99 and 98, which were never added; their types, 2 and 3,
    // decide the wording of the error.
    backup(30, 2, 99);
    backup(40, 3, 98);
    read();
    {
        ScriptedBoxes boxes({});
        EXPECT_FALSE(open(30, TContentMode::Summary));
        EXPECT_FALSE(open(40, TContentMode::Summary));
        ASSERT_EQ(boxes.requests.size(), 2);
        EXPECT_EQ(boxes.requests[0].kind, BoxKind::Error);
        EXPECT_EQ(boxes.requests[0].text, QStringLiteral("Full Backup with id=99 not found. Files cannot been restored! "
                                                         "Please delete this differential backup."));
        EXPECT_EQ(boxes.requests[1].text, QStringLiteral("Full Backup with id=98 not found. Files cannot been restored! "
                                                         "Please delete this incremental backup."));
        // Viewed alone it opens.
        EXPECT_TRUE(open(30, TContentMode::View));
    }

    // The full backup deleted behind the list's back: the id count check stops.
    RunSQLite(cn_.get(), QStringLiteral("DELETE FROM Backups WHERE id=10"), true, false);
    // list_ still holds backup 10, so the summary of 20 asks for ids 10 and 20 while the database
    // has only 20. View needs 20 alone and still opens.
    ScriptedBoxes boxes({});
    EXPECT_FALSE(open(20, TContentMode::Summary));
    ASSERT_EQ(boxes.requests.size(), 1);
    EXPECT_EQ(boxes.requests[0].text, QStringLiteral("Please refresh the list of backups and try again."));
    EXPECT_TRUE(open(20, TContentMode::View));
}

TEST_F(BackupContentChainTest, PasswordsAreAskedOncePerOpeningAndWrongOnesRefused)
{
    backup(10, 1, 0, QStringLiteral("alpha"));
    backup(20, 3, 10, QStringLiteral("alpha"));
    backup(40, 3, 10, QStringLiteral("beta"));
    read();
    {
        // The full backup's password too; the second "alpha" backup is not asked again.
        ScriptedBoxes boxes({{kBoxResultOk, QStringLiteral("alpha")}, {kBoxResultOk, QStringLiteral("beta")}});
        // Backup 10 takes "alpha", 20 reuses it and 40 needs "beta", so three protected backups
        // cause two questions.
        ASSERT_TRUE(open(40, TContentMode::Summary));
        EXPECT_EQ(inputs_.backups_st_in, QStringLiteral("10,20,40"));
        ASSERT_EQ(boxes.inputs(), 2);
        const BoxRequest &ask = boxes.requests[0];
        EXPECT_TRUE(ask.password);
        EXPECT_EQ(ask.caption, QStringLiteral("Открыть"));
        EXPECT_EQ(ask.prompt, QStringLiteral("Архив был защищен паролем при создании\r\np0.zip\r\n\r\nВведите пароль"));
    }
    {
        // A new opening asks again.
        ScriptedBoxes boxes({{kBoxResultOk, QStringLiteral("beta")}});
        // View involves only backup 40, so "beta" is enough. A password remembered from the
        // previous opening would make the count 0.
        ASSERT_TRUE(open(40, TContentMode::View));
        EXPECT_EQ(boxes.inputs(), 1);
    }
    {
        // A wrong password warns and opens nothing; Cancel and an empty answer refuse quietly.
        ScriptedBoxes boxes({{kBoxResultOk, QStringLiteral("alpha")}, {kBoxResultOk, QStringLiteral("gamma")}});
        EXPECT_FALSE(open(40, TContentMode::Summary));
        // Two password questions plus the warning: "alpha" is accepted for the earlier backups,
        // then "gamma" fails for 40. The warning itself gets the default OK.
        ASSERT_EQ(boxes.requests.size(), 3);
        EXPECT_EQ(boxes.requests[2].kind, BoxKind::Warning);
        EXPECT_EQ(boxes.requests[2].text, QStringLiteral("Пароль введен неверно"));
    }
    // Cancel comes with the correct password, which shows that the button outweighs the text. A
    // single request in each case means no warning followed.
    for (const ScriptedBoxes::Answer &refusal : {ScriptedBoxes::Answer{kBoxResultCancel, QStringLiteral("alpha")},
                                                 ScriptedBoxes::Answer{kBoxResultOk, QString()}}) {
        ScriptedBoxes boxes({refusal});
        EXPECT_FALSE(open(10, TContentMode::View));
        EXPECT_EQ(boxes.requests.size(), 1);
    }
}

} // namespace
