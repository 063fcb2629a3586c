/*
 * Checks the JSON and "key=value#" texts that hold the settings of a task: archiving,
 * synchronisation, run conditions, deletion of source files and external commands. A filled
 * structure is packed and compared with a golden text, and that text is parsed and packed again,
 * so writer and reader are held to the same layout. The JSON goldens are also passed through
 * Python's json to confirm their formatting. The remaining cases deal with defaults for absent
 * members and with input that has to be refused.
 */
#include "foundation/stored/CatalogueCodes.h"
#include "foundation/stored/TaskTexts.h"
#include "foundation/text/ErrorContext.h"
#include "foundation/text/QKError.h"
#include "foundation/text/Scramble.h"
#include "support/PythonJson.h"

#include <gtest/gtest.h>

namespace {

// Raw string literals have bare line feeds, while the stored texts use CR LF. The input must not
// contain CR LF already, or its CR would be doubled.
QString crlf(const QString &text) { return QString(text).replace(QLatin1String("\n"), QLatin1String("\r\n")); }

// The stored text, python's reading of it and the text written again from our reading.
void expectGoldenJSON(const QString &written, const QString &golden, const QString &rewritten)
{
    EXPECT_EQ(written.toStdString(), golden.toStdString());
    // Python writes bare line feeds, so the golden text is brought to LF before comparing. This
    // pins indentation, spacing and member order to what Python's json produces.
    EXPECT_EQ(PythonJsonRedump(golden).toStdString(), WithLF(golden).toStdString());
    EXPECT_EQ(rewritten.toStdString(), golden.toStdString());
}

} // namespace

// The two archive kinds share one structure but store different members: zip has EncryptMethod,
// VolumeSize and DoNotCompressTypes, 7z has CompressionMethod, EncryptFileNames and Threads. A
// field that the kind doesn't use is left out of the text.
TEST(ArchiveSettings, GoldenTextsOfZipAnd7z)
{
    TArchiveSettings zip;
    zip.CompressionLevel = 3;
    // The quote in the password needs no JSON escape, because the text holds the scrambled Base64
    // form.
    zip.Password = QStringLiteral("pa\"ss");
    zip.EncryptMethod = zemAES256;
    zip.VolumeSize = 700;
    // The outer spaces are trimmed when packing; the golden text has "mp4,zip".
    zip.DoNotCompressTypes = QStringLiteral("  mp4,zip ");
    zip.CheckIntegrity = true;
    const QString zipGolden = crlf(QStringLiteral(R"({
    "CompressionLevel": 3,
    "Password": "%1",
    "EncryptMethod": 3,
    "VolumeSize": 700,
    "DoNotCompressTypes": "mp4,zip",
    "CheckIntegrity": true
})")
                                       .arg(EncryptLightQK(QStringLiteral("pa\"ss"))));
    expectGoldenJSON(PackArchiveSettings(akZip, zip), zipGolden,
                     PackArchiveSettings(akZip, ParseArchiveSettings(akZip, zipGolden)));
    EXPECT_EQ(ParseArchiveSettings(akZip, zipGolden).Password, QStringLiteral("pa\"ss"));

    TArchiveSettings sevenZip;
    sevenZip.CompressionLevel = 5;
    sevenZip.CompressionMethod = szmPPMd;
    sevenZip.EncryptFileNames = false;
    sevenZip.Threads = 2;
    const QString sevenZipGolden = crlf(QStringLiteral(R"({
    "CompressionLevel": 5,
    "CompressionMethod": 3,
    "Password": "",
    "EncryptFileNames": false,
    "Threads": 2,
    "CheckIntegrity": false
})"));
    expectGoldenJSON(PackArchiveSettings(ak7z, sevenZip), sevenZipGolden,
                     PackArchiveSettings(ak7z, ParseArchiveSettings(ak7z, sevenZipGolden)));

    // Without a password the method is stored as 0 and not read back.
    zip.Password.clear();
    const QString plain = PackArchiveSettings(akZip, zip);
    EXPECT_TRUE(plain.contains(QLatin1String("\"EncryptMethod\": 0")));
    EXPECT_TRUE(plain.contains(QLatin1String("\"Password\": \"\"")));
    // Plain copying has no archive settings and gives an empty text, while the unknown kind 3
    // below throws.
    EXPECT_EQ(PackArchiveSettings(akPlainCopy, zip), QString());
    EXPECT_THROW(PackArchiveSettings(3, zip), QKError);
}

TEST(ArchiveSettings, ReadingNamesTheMissingNode)
{
    // EncryptMethod is left out on purpose. It becomes required once Password is not empty, as the
    // second row of the table below shows.
    const QString zip = QStringLiteral(R"({"CompressionLevel":1,"Password":"","VolumeSize":0,)"
                                       R"("DoNotCompressTypes":"","CheckIntegrity":false})");
    EXPECT_EQ(ParseArchiveSettings(akZip, zip).EncryptMethod, zemPkZipStandard); // not needed without a password

    // A member of the wrong JSON type counts as missing: the string "0" for VolumeSize and null
    // for Password both give "not found". A number that doesn't fit an int, such as 1.5 or
    // 18446744073709551615, fails an assertion instead, and so does a text that isn't a JSON
    // object. An unknown kind is reported even though "{}" has no members at all.
    const struct {
        int kind;
        const char *text;
        const char *error; // empty: an assertion failure
    } cases[] = {
        {akZip, R"({"Password":"","VolumeSize":0,"DoNotCompressTypes":"","CheckIntegrity":false})",
         "Node \"CompressionLevel\" not found"},
        {akZip, R"({"CompressionLevel":1,"Password":"Yq==","VolumeSize":0,"DoNotCompressTypes":"","CheckIntegrity":true})",
         "Node \"EncryptMethod\" not found"},
        {akZip, R"({"CompressionLevel":1,"Password":"","VolumeSize":0,"DoNotCompressTypes":""})",
         "Node \"CheckIntegrity\" not found"},
        {akZip, R"({"CompressionLevel":1,"Password":"","VolumeSize":"0","DoNotCompressTypes":"","CheckIntegrity":true})",
         "Node \"VolumeSize\" not found"},
        {akZip, R"({"CompressionLevel":1,"Password":null,"VolumeSize":0,"DoNotCompressTypes":"","CheckIntegrity":true})",
         "Node \"Password\" not found"},
        {ak7z, R"({"CompressionLevel":1,"Password":"","EncryptFileNames":true,"Threads":4,"CheckIntegrity":true})",
         "Node \"CompressionMethod\" not found"},
        {ak7z, R"({"CompressionLevel":1,"CompressionMethod":1,"Password":"","Threads":4,"CheckIntegrity":true})",
         "Node \"EncryptFileNames\" not found"},
        {ak7z, R"({"CompressionLevel":1,"CompressionMethod":1,"Password":"","EncryptFileNames":true,"CheckIntegrity":true})",
         "Node \"Threads\" not found"},
        {ak7z, R"({"CompressionLevel":1.5,"CompressionMethod":1,"Password":"","EncryptFileNames":true,"Threads":4,"CheckIntegrity":true})",
         ""},
        {akZip, R"({"CompressionLevel":18446744073709551615,"Password":"","VolumeSize":0,"DoNotCompressTypes":"","CheckIntegrity":true})",
         ""},
        {akZip, "[]", ""},
        {akZip, "", ""},
        {3, "{}", "Unknown archive kind: DoArchive=3"},
        {-1, "{}", "Unknown archive kind: DoArchive=-1"},
    };
    for (const auto &c : cases) {
        try {
            ParseArchiveSettings(c.kind, QString::fromLatin1(c.text));
            // Reached only if nothing was thrown. ADD_FAILURE doesn't leave the loop, so the
            // remaining rows still run.
            ADD_FAILURE() << "no error for " << c.text;
        } catch (const EAssertionFailed &) {
            // An assertion failure is right only for the rows with an empty error; for the others
            // this comparison fails and names the text.
            EXPECT_STREQ(c.error, "") << c.text;
        } catch (const QKError &e) {
            EXPECT_EQ(e.message().toStdString(), c.error) << c.text;
        }
    }
    // The context of the error keeps the scrambled password out.
    EXPECT_THROW(ParseArchiveSettings(akZip, QStringLiteral(R"({"CompressionLevel":1,"Password":"Yq=="})")), QKError);
    EXPECT_TRUE(CriticalError.HiddenText.contains(QLatin1String("ParseArchiveSettings")));
    EXPECT_FALSE(CriticalError.HiddenText.contains(QLatin1String("Yq==")));
}

TEST(SyncRules, GoldenTextsAndDefaults)
{
    TSyncRules byDate;
    byDate.ReplaceKind = srRenameByDate;
    // Index 17 is the last of the 18 templates. The golden text spells it out, so reordering the
    // list shows up here.
    byDate.R_template = SyncDateTemplates().at(17);
    byDate.Delete = sdToRecycleBin;
    byDate.SyncCountMax = 100;
    // The delimiter x is needed because the template ends in )" and that pair would close a plain
    // raw string too early.
    const QString golden = crlf(QString::fromUtf8(R"x({
    "Replace": {
        "Kind": 3,
        "R_template": "[YYYY]-[MM]-[DD] ([DayOfWeek])"
    },
    "Delete": 2,
    "SyncCountMax": 100
})x"));
    expectGoldenJSON(PackSyncRules(byDate), golden, PackSyncRules(ParseSyncRules(golden)));

    // The template is kept only for renaming by date; missing members read as the defaults.
    EXPECT_EQ(PackSyncRules(TSyncRules{}), crlf(QStringLiteral(R"({
    "Replace": {
        "Kind": 1
    },
    "Delete": 1,
    "SyncCountMax": 10
})")));
    // An explicit null is treated like an absent member, so Delete falls back to sdDelete.
    const TSyncRules defaults = ParseSyncRules(QStringLiteral(R"({"Delete":null})"));
    EXPECT_EQ(defaults.ReplaceKind, srOverwrite);
    EXPECT_EQ(defaults.R_template, QStringLiteral("[YYYY]-[MM]-[DD] [hh][mm]"));
    EXPECT_EQ(defaults.Delete, sdDelete);
    EXPECT_EQ(defaults.SyncCountMax, 10);
    EXPECT_EQ(SyncDateTemplates().size(), 18);
    // An empty text is an error for the rules, whereas ParseCond below accepts one and returns its
    // defaults.
    EXPECT_THROW(ParseSyncRules(QString()), EAssertionFailed);
}

TEST(RunConditions, GoldenTextAndDefaults)
{
    TRunConditions c;
    // The spaces around the path are trimmed when it is written, and its backslash is doubled by
    // JSON escaping.
    c.FileObject = {true, 2, QStringLiteral(" C:\\flag.txt "), true};
    c.Host = {true, QStringLiteral("nas.local"), 50, 200};
    // A condition that is switched off is still written with its values, so switching it on again
    // later finds the old settings.
    c.App = {false, QStringLiteral("backup.exe"), true};
    c.Battery = {true, 99};
    const QString golden = crlf(QStringLiteral(R"({
    "CondFileObject": {
        "IsEnabled": true,
        "ObjectType": 2,
        "ObjectPath": "C:\\flag.txt",
        "Exists": true
    },
    "CondHost": {
        "IsEnabled": true,
        "Host": "nas.local",
        "Packages": 50,
        "Timeout": 200
    },
    "CondApp": {
        "IsEnabled": false,
        "App": "backup.exe",
        "Running": true
    },
    "CondBattery": {
        "IsEnabled": true,
        "BatteryPercentMin": 99
    }
})"));
    expectGoldenJSON(PackCond(c), golden, PackCond(ParseCond(golden)));

    // Defaults apply member by member: CondHost is present, yet its missing Packages and Timeout
    // still read as 4 and 10, and the three absent conditions read as a whole from their defaults.
    const TRunConditions onlyHost = ParseCond(QStringLiteral(R"({"CondHost":{"IsEnabled":true}})"));
    EXPECT_TRUE(onlyHost.Host.IsEnabled);
    EXPECT_EQ(onlyHost.Host.Host, QString());
    EXPECT_EQ(onlyHost.Host.Packages, 4);
    EXPECT_EQ(onlyHost.Host.Timeout, 10);
    EXPECT_FALSE(onlyHost.FileObject.IsEnabled);
    EXPECT_EQ(onlyHost.FileObject.ObjectType, 1);
    EXPECT_EQ(onlyHost.Battery.BatteryPercentMin, 30);
    EXPECT_FALSE(ParseCond(QString()).Battery.IsEnabled);
    // A try block is used because the message matters too: broken JSON must name CondJSON, unlike
    // the empty text above, which is no error.
    try {
        ParseCond(QStringLiteral("{broken"));
        ADD_FAILURE();
    } catch (const EAssertionFailed &e) {
        EXPECT_TRUE(e.message().contains(QLatin1String("CondJSON parse error")));
    }
}

TEST(HashTexts, DeleteSourceFilesSettings)
{
    // The first value, Enabled, has no key of its own in the text. A non-empty text means enabled
    // and an empty one means disabled.
    const TDeleteSourceFilesSettings s{true, 1, true, false, true};
    const QString text = PackDeleteSourceFilesSettings(s);
    EXPECT_EQ(text, QStringLiteral("Algorithm=1#DeleteSelfFolder=1#DeleteEmptyFolders=0#MoveToRecycle=1"));
    const TDeleteSourceFilesSettings back = ParseDeleteSourceFilesSettings(text);
    // Comparing the packed texts covers Enabled as well: had it been lost in reading, the second
    // packing would be empty.
    EXPECT_EQ(PackDeleteSourceFilesSettings(back), text);
    EXPECT_EQ(PackDeleteSourceFilesSettings(TDeleteSourceFilesSettings{}), QString());
    EXPECT_FALSE(ParseDeleteSourceFilesSettings(QString()).Enabled);
    EXPECT_TRUE(ParseDeleteSourceFilesSettings(QString()).DeleteEmptyFolders);
}

TEST(HashTexts, ExecuteCommandsBeforeAndAfter)
{
    TExecuteCommand before;
    before.NeedExecute = true;
    // The outer spaces go, but the quotes, the inner spaces and the "=" of "/q=1" have to survive,
    // since a value ends only at "#".
    before.CommandLine = QStringLiteral(" \"C:\\Program Files\\pre.cmd\" /q=1 ");
    before.AccountUser = QStringLiteral("DOMAIN\\backup");
    before.AccountPassword = QStringLiteral("s3cr=t");
    before.LimitExecute = -1;
    before.Pause = 10;
    before.BreakIfNoExecute = true;
    before.BreakIfExitCode = true;
    before.ExitCodeOperator = ecLess;
    before.ExitCode = -65535;
    before.WindowVisibilityState = QStringLiteral("MINIMIZED");
    const QString beforeText = PackExecuteCommandBefore(before);
    // Account joins the user and the scrambled password with a comma. In BreakIfExitCode the exit
    // code follows a colon, and a negative code keeps its sign.
    EXPECT_EQ(beforeText, QStringLiteral("NeedExecute=1#CommandLine=\"C:\\Program Files\\pre.cmd\" /q=1"
                                         "#Account=DOMAIN\\backup,%1#LimitExecute=-1#PauseAfterExecute=10"
                                         "#BreakIfNoExecute=1#BreakIfExitCode=1:-65535#WindowVisibilityState=MINIMIZED")
                              .arg(EncryptLightQK(QStringLiteral("s3cr=t"))));
    EXPECT_EQ(PackExecuteCommandBefore(ParseExecuteCommand(beforeText)), beforeText);
    EXPECT_EQ(ParseExecuteCommand(beforeText).AccountPassword, QStringLiteral("s3cr=t"));

    TExecuteCommand after;
    after.CommandLine = QStringLiteral("post.sh");
    // The command run afterwards uses the same structure and parser but another layout: it has
    // PauseBeforeExecute in second place instead of PauseAfterExecute, and no BreakIf lines.
    const QString afterText = PackExecuteCommandAfter(after);
    EXPECT_EQ(afterText, QStringLiteral("NeedExecute=0#PauseBeforeExecute=0#CommandLine=post.sh#Account="
                                        "#LimitExecute=30#WindowVisibilityState=HIDE"));
    EXPECT_EQ(PackExecuteCommandAfter(ParseExecuteCommand(afterText)), afterText);

    // Empty values keep the defaults; the last window state named wins.
    const TExecuteCommand sparse = ParseExecuteCommand(
        QStringLiteral("NeedExecute=1#CommandLine=#Account=#LimitExecute=#WindowVisibilityState=NORMAL"));
    EXPECT_EQ(sparse.LimitExecute, 30);
    EXPECT_EQ(sparse.AccountUser, QString());
    EXPECT_EQ(sparse.WindowVisibilityState, QStringLiteral("NORMAL"));
    EXPECT_FALSE(sparse.BreakIfExitCode);
    EXPECT_EQ(ParseExecuteCommand(QString()).WindowVisibilityState, QStringLiteral("HIDE"));
}

TEST(HashTexts, ValuesThatWouldBreakTheTextAreRefused)
{
    // The refused characters are those the format itself uses: "#" ends a value, a comma ends the
    // user name, and a line break would split the text. MAXIMIZED is refused because it isn't an
    // accepted window state.
    const struct {
        const char *commandLine, *user, *state;
    } cases[] = {
        {"run.cmd #1", "", "HIDE"},     {"run.cmd\r\nother", "", "HIDE"}, {"run.cmd", "a#b", "HIDE"},
        {"run.cmd", "user,x", "HIDE"},  {"run.cmd", "us\ner", "HIDE"},    {"run.cmd", "", "MAXIMIZED"},
    };
    for (const auto &c : cases) {
        TExecuteCommand cmd;
        cmd.CommandLine = QString::fromLatin1(c.commandLine);
        cmd.AccountUser = QString::fromLatin1(c.user);
        cmd.WindowVisibilityState = QString::fromLatin1(c.state);
        // CheckExecuteCommand returns the objection as a text, empty when there is none, so a
        // caller can ask before packing. Both packers throw for the same commands.
        EXPECT_FALSE(CheckExecuteCommand(cmd).isEmpty()) << c.commandLine << " / " << c.user;
        EXPECT_THROW(PackExecuteCommandBefore(cmd), QKError) << c.commandLine << " / " << c.user;
        EXPECT_THROW(PackExecuteCommandAfter(cmd), QKError) << c.commandLine << " / " << c.user;
    }
    // A password may hold anything: it is stored scrambled.
    TExecuteCommand ok;
    ok.AccountUser = QStringLiteral("u");
    // Base64 has no "#", comma or line break, so none of these characters reach the text. These 5
    // bytes become 8 characters with one "=" at the end, and the pair swap moves it to the second
    // last place, so the reader must not stop at "=".
    ok.AccountPassword = QStringLiteral("#,\r\n=");
    EXPECT_EQ(ParseExecuteCommand(PackExecuteCommandAfter(ok)).AccountPassword, ok.AccountPassword);
}
