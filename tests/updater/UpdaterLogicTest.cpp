// The updater's decisions that need no server and no window: versions, its
// own dictionary, editions, the check's reply and change list, the "@" rule.
#include "foundation/text/QKError.h"
#include "updater/UpdCheck.h"
#include "updater/UpdDict.h"
#include "updater/UpdDownload.h"
#include "updater/UpdEdition.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/files/ShellFolders.h"
#include "platform/DriveTable.h"
#include "support/QtPrinters.h"
#include "support/TempDir.h"
#include "support/TestInstallation.h"

#include <gtest/gtest.h>

// Feeds fixed texts to the updater's decision functions and compares what comes back, including
// the errors thrown for input that cannot be read. The dictionary and GV are process-wide state,
// so the tests that use them set them up first: SLDict() is cleared and then filled by LoadDict()
// before the look-ups, and GV.IniFile is set before GetWorkPath_Mdw() reads it. The other tests
// pass what is needed as arguments.
TEST(UpdaterVersions, VerToIntReadsMajorAndMinor)
{
    // The value is major times ten plus minor: 7.2 gives 72 and 7.20 gives 7 * 10 + 20 = 90.
    // Different versions can meet, as 5.10 and 6.0 do at 60. What follows the minor number is
    // ignored.
    const QList<QPair<QString, int>> cases = {{"7.2", 72}, {"7.2.1", 72}, {"7.2 beta", 72}, {"7.20", 90},
                                              {"5.10", 60}, {"6.0", 60},   {"10.1.2.3", 101}};
    for (const auto &[text, value] : cases)
        EXPECT_EQ(VerToInt(text), value) << text.toStdString();
    // No dot, a part that is no number, or no text at all: each raises an error that carries the
    // input.
    for (const QString &bad : {QStringLiteral("7"), QStringLiteral("a.2"), QStringLiteral("7.x"), QString()}) {
        try {
            VerToInt(bad);
            ADD_FAILURE() << "no error for " << bad.toStdString();
        } catch (const EAssertionFailed &e) {
            EXPECT_EQ(e.message(), QStringLiteral("Incorrect ver=") + bad);
        }
    }
}

TEST(UpdaterDictionary, ItemsInTheLanguageFileLayoutAndTheirLookUp)
{
    // Earlier use may have filled the process-wide dictionary; the next check needs it empty.
    SLDict().clear();
    EXPECT_THROW(TRLocal(UpdLiteral(15), QStringLiteral("en")), EAssertionFailed);
    LoadDict();
    const QStringList &dict = SLDict();
    ASSERT_EQ(dict.size(), 11 * 12); // 11 items: opening line, ten languages, closing line
    EXPECT_EQ(dict.at(0), QStringLiteral("  <Item N=\"3\" Sort=\"3\" Conf=\"3\" Comm=\"\">"));
    EXPECT_EQ(dict.at(1), QStringLiteral("    <ru Message=\"Не удалось проверить обновление.\"/>"));
    EXPECT_EQ(dict.at(11), QStringLiteral("  </Item>"));
    EXPECT_TRUE(dict.at(10).startsWith(QStringLiteral("    <hu Message=")));
    LoadDict(); // filled again, not appended
    EXPECT_EQ(SLDict().size(), 11 * 12);

    EXPECT_EQ(TRLocal(UpdLiteral(15), QStringLiteral("en")), QStringLiteral("You are using"));
    EXPECT_EQ(TRLocal(QStringLiteral("[5]Обновить"), QStringLiteral("de")), QStringLiteral("Aktualisieren"));
    // "<br>" is a line break; quotes inside a text stay
    EXPECT_EQ(TRLocal(UpdLiteral(11), QStringLiteral("en")),
              QStringLiteral("The \"%s\" service is running.\r\nPlease stop this service, then try again."));
    // item 1 is no item 15 or 11
    EXPECT_EQ(TRLocal(QStringLiteral("[1]x"), QStringLiteral("en")), QStringLiteral("[1]x"));
    // unknown language, no number, not a number: unchanged
    EXPECT_EQ(TRLocal(QStringLiteral("[15]Вы используете"), QStringLiteral("es")), QStringLiteral("[15]Вы используете"));
    EXPECT_EQ(TRLocal(QStringLiteral("Вы используете"), QStringLiteral("en")), QStringLiteral("Вы используете"));
    EXPECT_EQ(TRLocal(QStringLiteral("[x5]a"), QStringLiteral("en")), QStringLiteral("[x5]a"));
    // every item has a text in every language
    for (int n : {3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 15})
        for (const char *lang : {"ru", "en", "fr", "de", "it", "tr", "ua", "pl", "zh", "hu"})
            EXPECT_NE(TRLocal(UpdLiteral(n), QLatin1String(lang)), UpdLiteral(n)) << n << lang;
}

TEST(UpdaterEditions, ProductNamesTagsAndWhatEachEditionDoes)
{
    // Matching is case-sensitive, so the lower-case name yields an empty tag. Free in the name
    // outranks the edition, whether it stands before or after it.
    const QList<QPair<QString, QString>> names = {{"Varnok Backup Summit", "QKSmt"},
                                                  {"Varnok Backup Meadow", "QKMdw"},
                                                  {"Varnok Backup Meadow Free", "QKLumen"}, // the later match wins
                                                  {"Varnok Backup Free Summit", "QKLumen"},
                                                  {"Varnok Backup summit", ""}};
    for (const auto &[name, tag] : names)
        EXPECT_EQ(EditionTagOfProductName(name), tag) << name.toStdString();

    const TUpdEditionValues smt = UpdEditionValues(QStringLiteral("QKSmt"));
    EXPECT_TRUE(smt.StopsService);
    EXPECT_EQ(smt.SrvNameInternal, QStringLiteral("VarnokBackupSummit"));
    EXPECT_EQ(smt.SrvNameDisplay, QStringLiteral("Varnok Backup Summit"));
    EXPECT_EQ(smt.MutexName, QStringLiteral("QKSmt_Interface_mutex"));
    EXPECT_EQ(smt.MainWindowClass, QStringLiteral("TMainFormSmt"));
    const TUpdEditionValues mdw = UpdEditionValues(QStringLiteral("QKMdw"));
    EXPECT_FALSE(mdw.StopsService);
    EXPECT_EQ(mdw.MutexName, QStringLiteral("QKMdw_mutex"));
    EXPECT_EQ(mdw.MainWindowClass, QStringLiteral("TMainFormMdw"));

    EXPECT_EQ(UpdateArchiveName(QStringLiteral("Smt")), QStringLiteral("backup-smt-update.zip"));
    EXPECT_EQ(UpdateArchiveName(QStringLiteral("Mdw")), QStringLiteral("backup-mdw-portable.zip"));
    // The edition name is matched with its capital letter: smt gives an empty archive name.
    EXPECT_EQ(UpdateArchiveName(QStringLiteral("smt")), QString());
}

TEST(UpdaterCheckReply, EndStatesOfTheReply)
{
    struct Case {
        const char *reply;
        TCheckOutcome outcome;
        bool changes;
    };
    // ResultCode has to be a number, and of those tried 0 and -2 let the version count while -1
    // and -3 end silently. An empty LastVer is silent too. Changes are reported just with a new
    // version: the -1 reply carries some and still expects false.
    const Case cases[] = {
        {R"({"LastVer":"7.3"})", TCheckOutcome::Silent, false},
        {R"({"ResultCode":"0","LastVer":"7.3"})", TCheckOutcome::Silent, false}, // not a number
        {R"({"ResultCode":-1,"LastVer":"7.3","Changes":"x"})", TCheckOutcome::Silent, false},
        {R"({"ResultCode":-3,"LastVer":"7.3"})", TCheckOutcome::Silent, false},
        {R"({"ResultCode":0,"LastVer":""})", TCheckOutcome::Silent, false},
        {R"({"ResultCode":0,"LastVer":"7.2"})", TCheckOutcome::UpToDate, false},
        {R"({"ResultCode":-2,"LastVer":"7.20","Changes":"a"})", TCheckOutcome::NewVersion, true}, // text comparison
        {R"({"ResultCode":0,"LastVer":"7.3"})", TCheckOutcome::NewVersion, false},
    };
    for (const Case &c : cases) {
        const TCheckReply r = ReadUpdateInfoReply(QString::fromUtf8(c.reply), QStringLiteral("7.2"));
        EXPECT_EQ(int(r.Outcome), int(c.outcome)) << c.reply;
        EXPECT_EQ(r.HasChanges, c.changes) << c.reply;
    }
    // A silent outcome is for readable replies. An array, though valid JSON, and a page that is no
    // JSON at all raise an error.
    EXPECT_THROW(ReadUpdateInfoReply(QStringLiteral("[1]"), QStringLiteral("7.2")), EAssertionFailed);
    EXPECT_THROW(ReadUpdateInfoReply(QStringLiteral("<html>"), QStringLiteral("7.2")), EAssertionFailed);
    EXPECT_EQ(UpdateInfoFields("7.2", "en", "Smt"), QStringList({"AppVer=7.2", "Lang=en", "Edition=smt"}));
}

TEST(UpdaterCheckReply, ChangeListRules)
{
    // A heading holds a closing angle bracket and a space. It loses the bracketed version in
    // front, takes the following line after three spaces, turns bold and is followed by an empty
    // line. The last heading has no line left to take. The line with a full link disappears.
    const QList<TMemoLine> lines = ChangeListLines(QStringLiteral(
        "<b>[7.3] New</b>> 12.01.2026\r\n"
        "Line one\n"
        "see <a href=\"https://x\">notes</a>\n"
        "href= without the scheme stays\n"
        "plain line\n"
        "no bracket> heading\n"
        "joined\n"
        "[7.2] last> heading"));
    const QList<TMemoLine> expected = {
        {QStringLiteral("New</b>> 12.01.2026   Line one"), TMemoColour::Black, true},
        {QString()},
        {QStringLiteral("href= without the scheme stays")},
        {QStringLiteral("plain line")},
        {QStringLiteral("o bracket> heading   joined"), TMemoColour::Black, true},
        {QString()},
        {QStringLiteral("last> heading"), TMemoColour::Black, true},
        {QString()},
    };
    ASSERT_EQ(lines.size(), expected.size());
    for (int i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].Text, expected[i].Text) << i;
        EXPECT_EQ(lines[i].Bold, expected[i].Bold) << i;
    }
}

TEST(UpdaterDownloadReply, AnAtSignMarksAnErrorOnlyBelow2048Bytes)
{
    // 2047 bytes is the longest reply read as an error. Replacing five bytes with five keeps the
    // length, and the text returned is everything after the @.
    QByteArray body(2047, 'x');
    body[0] = '@';
    body.replace(1, 5, "Error");
    EXPECT_EQ(UpdateReplyErrorText(body, body.size()), QString::fromLatin1(body.mid(1)));
    // each byte is one character, no decoding
    EXPECT_EQ(UpdateReplyErrorText("@\xd0\x9e", 3), QString::fromLatin1("\xd0\x9e"));
    // One byte more, and the same leading @ is taken as archive data.
    const QByteArray archive = body + 'x'; // 2048 bytes
    EXPECT_EQ(UpdateReplyErrorText(archive, archive.size()), QString());
    EXPECT_EQ(UpdateReplyErrorText("PK\x03\x04", 4), QString());
    EXPECT_EQ(UpdateReplyErrorText(QByteArray(), 0), QString());
}

TEST(UpdaterEditions, WorkFolderOfTheMiddleEdition)
{
    TestDir dir;
    TestInstallation installation(dir);
    const QString cur = platform::FromHostPath(dir.path()) + QLatin1Char('\\');
    GV.CurPath = cur;
    GV.IniFile = cur + QStringLiteral("qk.ini");
    // Asked before this test has written qk.ini, the function falls back to WorkingFolder below
    // the program folder.
    EXPECT_EQ(GetWorkPath_Mdw(QStringLiteral("Product")), cur + QStringLiteral("WorkingFolder\\"));
    // A bare name is put below the program folder, while a drive path and a server path are taken
    // as they stand; each gets a closing backslash. An empty value differs from a missing one: it
    // leads to the application data folder.
    const QList<QPair<QByteArray, QString>> cases = {
        {"data", cur + QStringLiteral("data\\")},
        {"C:\\work\\place", QStringLiteral("C:\\work\\place\\")},
        {"\\\\server\\share\\w", QStringLiteral("\\\\server\\share\\w\\")},
        {"", GetSpecialPath(CSIDL_APPDATA) + QStringLiteral("\\Product\\")},
    };
    for (const auto &[value, expected] : cases) {
        dir.write(QStringLiteral("qk.ini"), "[var]\nWorkPath=" + value + "\n");
        EXPECT_EQ(GetWorkPath_Mdw(QStringLiteral("Product")), expected) << value.constData();
    }
    // Without the name of a settings file there is no fallback, but an error.
    GV.IniFile.clear();
    EXPECT_THROW(GetWorkPath_Mdw(QStringLiteral("Product")), EAssertionFailed);
}
