// The program settings on a real catalogue: the temporary-folder rule, the
// checks in order, the pages that save, the hashed password and the
// connection rows.
#include "support/CatalogueBuilder.h"
#include "support/FakeTranslation.h"
#include "support/QtPrinters.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "support/TestInstallation.h"

#include "catalogue/stores/Params.h"
#include "catalogue/engine/SQLiteConnection.h"
#include "catalogue/engine/SQLiteQuery.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/stored/StoredTexts.h"
#include "foundation/text/CommonStrings.h"
#include "foundation/text/ProgramPassword.h"
#include "foundation/text/Scramble.h"
#include "platform/DriveTable.h"
#include "settings/ConnectionRows.h"
#include "settings/ProgramSettings.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// Gives each test its own catalogue file in a temporary folder and points the global GV at it. The
// members are built before SetUp runs, so the Russian translation is already in place when the
// common strings are translated, and the expected messages are Russian.
class ProgramSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        cn_ = MakeTestCatalogue(dir_.file(QStringLiteral("VarnokBackup.tid")), CatalogueShape::Current);
        GV.cnSQLite = cn_.get();
        // the program folder apart from the folders the tests choose
        GV.CurPath = dir_.file(QStringLiteral("program")) + QLatin1Char('/');
        TranslateCommonStrings();
        // Fewer iterations make each password hash cheaper. The count is global, so TearDown has
        // to put the normal one back.
        ProgramPasswordIterations() = 1000;
    }
    // Runs while the members still exist, so GV.cnSQLite is cleared before cn_ closes the
    // connection and the global is not left pointing at a deleted object.
    void TearDown() override
    {
        ProgramPasswordIterations() = kProgramPasswordIterations;
        ClearParams();
        GV.cnSQLite = nullptr;
    }
    // The values go into the catalogue first and are loaded from there second; in the other order
    // LoadParams would not see them.
    void load(const QList<QPair<QString, QString>> &params = {})
    {
        SetIniParams(cn_.get(), params);
        LoadParams(cn_.get());
    }
    // Asks through the connection, so a test sees what was really saved and not what its settings
    // struct holds.
    QString stored(const QString &name) const { return StoredIniValue(cn_.get(), name); }
    // Turns a path in the test folder into the program's own form, with backslashes, which is the
    // form the settings hold.
    QString program(const QString &name) const { return platform::FromHostPath(dir_.file(name)); }

    FakeTranslation russian_{QStringLiteral("ru")};
    // The order of these members matters: installation_ is built from dir_, and cn_ comes last so
    // that it is destroyed first, before the folder that holds its file.
    TestDir dir_;
    TestInstallation installation_{dir_};
    std::unique_ptr<TSQLiteConnection> cn_;
};

} // namespace

TEST_F(ProgramSettingsTest, TheTemporaryFolderRule)
{
    dir_.write(QStringLiteral("work/file.txt"), "x");                // a user's folder with files
    dir_.write(QStringLiteral("Varnok backups/old.zip"), "x");       // not our own name
    dir_.write(QStringLiteral("current/file.txt"), "x");             // the folder in use
    dir_.write(QStringLiteral("tmp/Varnok Backup/left.tmp"), "x");   // our own subfolder
    const QString current = program(QStringLiteral("current"));
    // %TEMP% inside this test's folder: the folder made there goes with it.
    QDir().mkpath(dir_.file(QStringLiteral("systemp")));
    const ScopedEnv systemTemp("TMPDIR", QFile::encodeName(dir_.file(QStringLiteral("systemp"))));
    const struct {
        QString typed;
        QString result;  // the edit afterwards
        QString message; // start of the message; empty: passed
    } cases[] = {
        {QStringLiteral("  "), QString(), QStringLiteral("Поле \"Временная папка\" не заполнено.")},
        {QStringLiteral("C:\\a|b"), QStringLiteral("C:\\a|b"), QStringLiteral("Строка \"C:\\a|b\" содержит")},
        {program(QStringLiteral("program/temp")), program(QStringLiteral("program/temp")),
         QStringLiteral("Введенное вами значение")},
        {program(QStringLiteral("work")) + QLatin1Char('\\'), program(QStringLiteral("work")) + QStringLiteral("\\Varnok Backup"), QString()},
        {program(QStringLiteral("Varnok backups")), program(QStringLiteral("Varnok backups")) + QStringLiteral("\\Varnok Backup"), QString()},
        {current, current, QString()},
        {program(QStringLiteral("tmp/Varnok Backup")), program(QStringLiteral("tmp/Varnok Backup")), QString()},
        {program(QStringLiteral("new/deeper")), program(QStringLiteral("new/deeper")), QString()},
        {QStringLiteral("%TEMP%\\vb-settings-test"), QStringLiteral("%TEMP%\\vb-settings-test"), QString()},
    };
    for (const auto &c : cases) {
        // CheckTempFolder changes the text it is given, so it works on a copy and the typed value
        // remains for the failure output.
        QString folder = c.typed;
        const TSettingsCheck check = CheckTempFolder(folder, current, QStringLiteral("Временная папка"));
        // Every string starts with an empty one, so startsWith alone would let an unexpected
        // message through in the rows that should pass. The second condition demands that both are
        // empty or neither is.
        EXPECT_TRUE(check.message.startsWith(c.message) && check.message.isEmpty() == c.message.isEmpty())
            << c.typed.toStdString() << ": " << check.message.toStdString();
        EXPECT_EQ(folder, c.result) << c.typed.toStdString();
        // A passed check must leave the folder on disk. The test itself never makes new/deeper or
        // vb-settings-test, so these rows show that the check creates them. The text is expanded
        // first, as the edit may still hold %TEMP%.
        if (check.passed())
            EXPECT_TRUE(QDir(platform::ToHostPath(ExpandTempFolder(folder))).exists()) << folder.toStdString();
    }
    // The program folder's warning names the folder and tells that it is emptied.
    QString inside = program(QStringLiteral("program/x"));
    EXPECT_TRUE(CheckTempFolder(inside, current, QString()).message.contains(QStringLiteral("очищается автоматически")));
}

TEST_F(ProgramSettingsTest, ChecksRunInPageOrderOnlyOnVisiblePages)
{
    load();
    // The struct gets a wrong value on three pages at once: a blank answer, a blank folder for the
    // copy and a login with "#". Only the first one in page order is reported.
    TProgramSettings s = LoadProgramSettings();
    s.tempFolder = program(QStringLiteral("temp"));
    s.controlQuestion = true;
    s.question = QStringLiteral("Кличка кота?");
    s.answer = QStringLiteral(" ");
    s.duplicate = true;
    s.duplicateFolder = QStringLiteral(" ");
    s.proxy = true;
    s.proxyHost = QStringLiteral(" proxy.example ");
    s.proxyPort = QStringLiteral("3128");
    s.proxyAuth = true;
    s.proxyLogin = QStringLiteral("a#b");
    s.proxyPassword = QStringLiteral("p");
    const TSettingsLabels labels{QStringLiteral("Временная папка"), QStringLiteral("Вопрос"), QStringLiteral("Ответ"),
                                 QStringLiteral("Пароль")};
    TSettingsPages pages = kAllSettingsPages;
    const struct {
        TSettingsPage hide;
        TSettingsPage page;
        QString field, message;
    } steps[] = {
        {spErrors, spPassword, QStringLiteral("edA"), QStringLiteral("Поле \"Ответ\" не заполнено.")},
        {spPassword, spSettingsFile, QStringLiteral("edDuplicateSettingsFolder"), QStringLiteral("Папка не выбрана!")},
        {spSettingsFile, spProxy, QStringLiteral("edProxyLogin"),
         QStringLiteral("Строка \"a#b\" содержит недопустимые символы.")},
    };
    // Hidden pages stay hidden from one step to the next, so each step uncovers the next wrong
    // value: with the password page off the settings-file page reports, and with that off too the
    // proxy page does.
    for (const auto &step : steps) {
        pages[step.hide] = false;
        const TSettingsCheck check = CheckProgramSettings(s, pages, labels);
        EXPECT_EQ(check.page, step.page);
        EXPECT_EQ(check.field, step.field);
        EXPECT_EQ(check.message, step.message);
    }
    // The check also tidies its input: the spaces around the host are gone from the struct itself.
    EXPECT_EQ(s.proxyHost, QStringLiteral("proxy.example"));
    // Only the proxy page can report now, as the loop above hid the pages before it. Each row but
    // the last has a single wrong value. "#" is refused because it separates the fields of the
    // stored proxy text, and for the password the message names the field instead of showing the
    // value.
    const struct {
        QString host, port, login, password, message;
    } proxy[] = {
        {QStringLiteral("bad host!"), QStringLiteral("1"), QStringLiteral("u"), QStringLiteral("p"),
         QStringLiteral("Incorrect \"bad host!\" value.")},
        {QStringLiteral(""), QStringLiteral("1"), QStringLiteral("u"), QStringLiteral("p"),
         QStringLiteral("Поле \"Proxy Host\" не заполнено.")},
        {QStringLiteral("h"), QStringLiteral(""), QStringLiteral("u"), QStringLiteral("p"),
         QStringLiteral("Поле \"Port\" не заполнено.")},
        {QStringLiteral("h"), QStringLiteral("31a"), QStringLiteral("u"), QStringLiteral("p"),
         QStringLiteral("Необходимо ввести целое число.")},
        {QStringLiteral("h"), QStringLiteral("1"), QStringLiteral(" "), QStringLiteral("p"),
         QStringLiteral("Поле \"Логин\" не заполнено.")},
        {QStringLiteral("h"), QStringLiteral("1"), QStringLiteral("u"), QStringLiteral("se#cret"),
         QStringLiteral("Строка \"Пароль\" содержит недопустимые символы.")},
        {QStringLiteral("h"), QStringLiteral("1"), QStringLiteral("u"), QStringLiteral("p"), QString()},
    };
    for (const auto &p : proxy) {
        s.proxyHost = p.host, s.proxyPort = p.port, s.proxyLogin = p.login, s.proxyPassword = p.password;
        EXPECT_EQ(CheckProgramSettings(s, pages, labels).message, p.message) << p.message.toStdString();
    }
}

TEST_F(ProgramSettingsTest, OnlyVisiblePagesAreSavedAndThePasswordIsHashed)
{
    const QString proxyBefore = EncryptLightQK(QStringLiteral("IsProxy=0"));
    load({{QStringLiteral("p"), EncryptLightQK(QStringLiteral("old"))},
          {QStringLiteral("q"), QStringLiteral("Q?")},
          {QStringLiteral("a"), QStringLiteral("answer")},
          {QStringLiteral("ShowHint"), QStringLiteral("30")},
          {QStringLiteral("HTTPproxySettings"), proxyBefore}});
    TProgramSettings s = LoadProgramSettings();
    // The stored password and answer do not reach the struct as text. Both fields hold a
    // placeholder, which the save takes as "not changed".
    EXPECT_EQ(s.password, kSettingsSecretPlaceholder);
    EXPECT_EQ(s.answer, kSettingsSecretPlaceholder);
    // The stored number maps to a choice: 1 gives 0, 30 gives 1 and 0 gives 2. The number itself
    // stays in showHint.
    EXPECT_EQ(ShowHintChoice(s.showHint), 1);
    EXPECT_EQ(s.showHint, 30);
    EXPECT_EQ(ShowHintChoice(0), 2);
    EXPECT_EQ(ShowHintChoice(1), 0);
    // No copy settings were loaded, so the folder falls back to settings_copy. WorkPath must
    // already end with a separator, since the name is simply appended.
    EXPECT_EQ(s.duplicateFolder, GV.WorkPath + QStringLiteral("settings_copy"));

    // The proxy page alone: the proxy text changes, the password stays.
    TSettingsPages pages{};
    pages[spProxy] = true;
    s.proxy = true, s.proxyHost = QStringLiteral("proxy.example"), s.proxyPort = QStringLiteral("8080");
    s.proxyAuth = true, s.proxyLogin = QStringLiteral("u"), s.proxyPassword = QStringLiteral("pw");
    // These two changes belong to pages that are not shown. If the save looked at the struct
    // alone, it would wipe the password and the hint time.
    s.password.clear();
    s.showHint = 0;
    QStringList errors;
    SaveProgramSettings(cn_.get(), s, pages, 9, errors);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(DecryptLightQK(stored(QStringLiteral("HTTPproxySettings"))),
              QStringLiteral("IsProxy=1#ProxyServer=proxy.example#ProxyPort=8080#IsProxyAuth=1#ProxyLogin=u#ProxyPwd=pw"));
    // Comparing with a fresh encryption works because EncryptLightQK gives the same text for the
    // same input.
    EXPECT_EQ(stored(QStringLiteral("p")), EncryptLightQK(QStringLiteral("old")));
    EXPECT_EQ(stored(QStringLiteral("ShowHint")), QStringLiteral("30"));

    // The password page: unchanged placeholders keep the stored values (as hashes
    // once read), a new password is hashed, an empty one clears question and answer.
    pages = {};
    pages[spPassword] = true;
    s.password = QStringLiteral("neu");
    s.controlQuestion = true;
    s.answer = kSettingsSecretPlaceholder;
    s.lockOnMinimizeToTray = true;
    SaveProgramSettings(cn_.get(), s, pages, 9, errors);
    // The stored value is a hash and not the typed text, so it is verified with the check function
    // instead of compared.
    EXPECT_TRUE(CheckProgramPassword(QStringLiteral("neu"), stored(QStringLiteral("p"))));
    EXPECT_EQ(stored(QStringLiteral("a")), QStringLiteral("answer")) << "kept as it was";
    EXPECT_EQ(stored(QStringLiteral("LockOnMinimizeToTray")), QStringLiteral("1"));
    s.answer = QStringLiteral("Новый Ответ");
    SaveProgramSettings(cn_.get(), s, pages, 9, errors);
    // Case and spaces do not count in an answer: "Новый Ответ" is matched by "новыйответ".
    EXPECT_TRUE(CheckControlAnswer(QStringLiteral("новыйответ"), stored(QStringLiteral("a"))));
    // lockOnMinimizeToTray is still true in the struct, yet "0" is stored below: without a
    // password there is nothing to lock with, so the save resets it along with the question and
    // answer.
    s.password.clear();
    SaveProgramSettings(cn_.get(), s, pages, 9, errors);
    EXPECT_EQ(stored(QStringLiteral("p")), QString());
    EXPECT_EQ(stored(QStringLiteral("q")), QString());
    EXPECT_EQ(stored(QStringLiteral("a")), QString());
    EXPECT_EQ(stored(QStringLiteral("LockOnMinimizeToTray")), QStringLiteral("0"));

    // The general and settings-file pages.
    pages = {};
    pages[spGeneral] = pages[spSettingsFile] = true;
    // The closing backslash is cut off on saving, here and in the folder for the copy.
    s.tempFolder = QStringLiteral("D:\\Temp\\");
    s.duplicate = true, s.duplicateFolder = QStringLiteral("<USB1>:\\copies\\"), s.severalDay = true;
    s.rememberedActionOnClose = 2;
    SaveProgramSettings(cn_.get(), s, pages, 9, errors);
    EXPECT_EQ(stored(QStringLiteral("TempFolder")), QStringLiteral("D:\\Temp"));
    // The 0 was set in the struct while the general page was hidden and is written only now that
    // this page is saved.
    EXPECT_EQ(stored(QStringLiteral("ShowHint")), QStringLiteral("0"));
    EXPECT_EQ(stored(QStringLiteral("RememberedActionOnClose")), QStringLiteral("2"));
    EXPECT_EQ(stored(QStringLiteral("DuplicateSettings")), QStringLiteral("Folder=<USB1>:\\copies|Freq=SeveralDay"));
    // Both flags start as false, so the true values below can only come from unpacking the text
    // that was just saved.
    bool duplicate = false, several = false;
    QString folder;
    UnpackDuplicateSettings(stored(QStringLiteral("DuplicateSettings")), duplicate, folder, several);
    EXPECT_TRUE(duplicate && several);
    EXPECT_EQ(folder, QStringLiteral("<USB1>:\\copies"));
}

TEST_F(ProgramSettingsTest, ConnectionRowsCarryTheirUsers)
{
    load();
    const int smtp = AddConnection(cn_.get(), ckSMTP,
                                   QStringLiteral("FromEmail=a@example.org#SMTPHost=smtp.example.org#SMTPPort=465#"
                                                  "IsSMTPAuth=1#SMTPLogin=a#SMTPPassword="),
                                   QStringLiteral("office"));
    const int ftp = AddConnection(cn_.get(), ckFTP, QStringLiteral("host=ftp.example.org#port=21#login=u"));
    // A task refers to a connection by its id after "@": with id 2 the text ends in
    // "AccessParam=@2;". Only the FTP connection is referred to, so the SMTP row must show a use
    // count of 0.
    AddTask(cn_.get(), {{QStringLiteral("Name"), QStringLiteral("Docs")},
                        {QStringLiteral("StoragePaths"), QStringLiteral("FullPath=/b#TypePath=2#AccessParam=@")
                                                             + QString::number(ftp) + QStringLiteral(";")}});
    const QList<TConnItem> rows = ReadConnectionRows(cn_.get());
    // Stops the test if a row is missing, as the lines below index both.
    ASSERT_EQ(rows.size(), 2);
    // The FTP row comes first although it was added second, so the rows are not in the order of
    // insertion.
    EXPECT_EQ(rows[0].DataType, ckFTP);
    EXPECT_EQ(rows[0].DataType_st, QStringLiteral("FTP"));
    EXPECT_EQ(rows[1].id, smtp);
    EXPECT_EQ(rows[1].DataType_st, QStringLiteral("SMTP"));
    EXPECT_EQ(rows[1].Description, QStringLiteral("office"));
    EXPECT_EQ(rows[1].CountUsed, 0);
    EXPECT_FALSE(rows[1].AccessParam_st.isEmpty());
    DeleteConnectionRow(cn_.get(), smtp);
    EXPECT_EQ(ReadConnectionRows(cn_.get()).size(), 1);
}
