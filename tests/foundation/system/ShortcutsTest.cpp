// Autostart and desktop shortcuts as desktop entry files in folders of the
// test's own (XDG variables), chosen by the qk.ini value; every entry
// written is checked with desktop-file-validate.
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/system/Shortcuts.h"
#include "foundation/text/Translate.h"
#include "platform/DriveTable.h"
#include "support/QtPrinters.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>
#include <ostream>


namespace {

// The shortcut functions take and return paths in drive form with backslashes. ToHostPath leads
// back to the path that files are opened by.
QString Prog(const QString &host) { return platform::FromHostPath(host); }

// Registers itself for as long as it lives, so the object must stay in scope while entries are
// written. Only text starting with [704] is replaced; all other text comes back unchanged and the
// second parameter is ignored.
class EnglishEngine : public ITranslationEngine {
public:
    EnglishEngine() { RegisterTranslationEngine(this); }
    ~EnglishEngine() override { RegisterTranslationEngine(nullptr); }
    QString Translate(const QString &text, const QString &) override
    {
        return text.startsWith(QLatin1String("[704]")) ? QStringLiteral("File backup program") : text;
    }
    QString CurrentLangID() const override { return QStringLiteral("en"); }
};

class ShortcutsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Saved in the order of kVariables, which TearDown relies on when it pairs the two lists
        // by index.
        for (const char *v : kVariables)
            saved_ << qgetenv(v);
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir_.file(QStringLiteral("config"))));
        // The test's folder stands before the system's own, and the first one in the list is where
        // entries for everyone are expected.
        qputenv("XDG_CONFIG_DIRS", QFile::encodeName(dir_.file(QStringLiteral("etc")) + QStringLiteral(":/etc/xdg")));
        qputenv("XDG_DATA_DIRS", QFile::encodeName(dir_.file(QStringLiteral("share"))));
        // The desktop folder has no variable of its own; it is looked up in user-dirs.dirs below
        // the configuration folder.
        dir_.write(QStringLiteral("config/user-dirs.dirs"),
                   "XDG_DESKTOP_DIR=\"" + QFile::encodeName(dir_.file(QStringLiteral("Desktop"))) + "\"\n");
        program_ = dir_.write(QStringLiteral("opt/Varnok Backup/VarnokBackup"), "#!/bin/sh\n");
    }
    void TearDown() override
    {
        // qgetenv gives a null array for a variable that was not set and an empty one for a
        // variable set to nothing. Testing isNull() puts back exactly the state from before.
        for (int i = 0; i < 3; ++i)
            if (saved_[i].isNull())
                qunsetenv(kVariables[i]);
            else
                qputenv(kVariables[i], saved_[i]);
    }
    // The SelectedCurrentUserShortcuts value as the caller read it from qk.ini.
    void setIni(const char *value) { choice_ = QString::fromLatin1(value); }
    // Returns an empty string for a valid entry and otherwise the validator's output, so a failed
    // comparison prints the reason. Both channels are merged to catch messages from either one.
    static QString validate(const QString &file)
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral("desktop-file-validate"), {file});
        p.waitForFinished();
        const QString out = QString::fromUtf8(p.readAll());
        return p.exitCode() == 0 && !out.contains(QLatin1String("error:")) ? QString() : out;
    }

    static constexpr const char *kVariables[] = {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_DIRS"};
    TestDir dir_;
    QList<QByteArray> saved_;
    QString choice_; // no qk.ini value
    QString program_;
};

} // namespace

TEST_F(ShortcutsTest, TheIniValueChoosesTheUsersOrEveryonesFolders)
{
    // No value and "1" choose the current user's folders, "0" those of everyone. The kind then
    // decides between the autostart and the desktop or applications folder.
    struct Case {
        const char *ini; // nullptr: no qk.ini
        int kind;
        const char *folder;
    } cases[] = {
        {nullptr, kShortcutStartup, "config/autostart"},
        {"1", kShortcutDesktop, "Desktop"},
        {"0", kShortcutStartup, "etc/autostart"},
        {"0", kShortcutDesktop, "share/applications"},
    };
    for (const Case &c : cases) {
        // A nullptr leaves choice_ as it is, so that case has to stand first, before a value has
        // been set.
        if (c.ini)
            setIni(c.ini);
        EXPECT_EQ(GetShortcutPath(QStringLiteral("Varnok"), c.kind, choice_),
                  Prog(dir_.file(QLatin1String(c.folder))) + QStringLiteral("\\Varnok.desktop"))
            << c.ini << " " << c.kind;
    }
    // 3 is not a known kind, so there is no path and creating fails with a message. CurUser=0 in
    // it comes from the "0" that the last case left in choice_.
    EXPECT_EQ(GetShortcutPath(QStringLiteral("Varnok"), 3, choice_), QString());
    QString error;
    SetUnsetShortCut(true, QStringLiteral("Varnok"), Prog(program_), 3, choice_, error);
    EXPECT_TRUE(error.startsWith(QStringLiteral("Unable to get folder for shortcut: CurUser=0, ShortcutType=3, Error: ")));
}

TEST_F(ShortcutsTest, EntriesAreCreatedOnceReadBackAndRemoved)
{
    EnglishEngine english;
    for (int kind : {kShortcutStartup, kShortcutDesktop}) {
        const QString name = QStringLiteral("Varnok Backup");
        // Starts with a text so that the empty value afterwards proves the call cleared it.
        QString error = QStringLiteral("unset");
        SetUnsetShortCut(true, name, Prog(program_), kind, choice_, error);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        ASSERT_TRUE(IsShortcutExists(name, kind, choice_));
        const QString link = GetShortcutPath(name, kind, choice_);
        const QString host = platform::ToHostPath(link);
        EXPECT_EQ(validate(host), QString());
        const QString text = QString::fromUtf8(dir_.read(host));
        EXPECT_TRUE(text.contains(QStringLiteral("\nComment=File backup program\n")));
        // The working folder is written as a host path, and its blank needs no quoting there,
        // unlike in the Exec line.
        EXPECT_TRUE(text.contains(QStringLiteral("\nPath=") + QFileInfo(program_).absolutePath() + QLatin1Char('\n')));
        QString target, arguments;
        EXPECT_TRUE(GetShortcutInfo(link, target, arguments));
        EXPECT_EQ(target, Prog(program_));
        // Only the autostart entry starts the program with arguments.
        EXPECT_EQ(arguments, kind == kShortcutStartup ? QStringLiteral("-minimize -startup") : QString());

        // Once more: the entry there stays as it is, without an error.
        dir_.write(host.mid(dir_.path().size() + 1), text.toUtf8() + "X-Mark=kept\n");
        // The target differs from the first one, yet an entry that is already there wins and is
        // not updated.
        SetUnsetShortCut(true, name, QStringLiteral("C:\\other"), kind, choice_, error);
        EXPECT_TRUE(error.isEmpty());
        EXPECT_TRUE(QString::fromUtf8(dir_.read(host)).endsWith(QStringLiteral("X-Mark=kept\n")));

        SetUnsetShortCut(false, name, QString(), kind, choice_, error);
        EXPECT_TRUE(error.isEmpty());
        EXPECT_FALSE(IsShortcutExists(name, kind, choice_));
        SetUnsetShortCut(false, name, QString(), kind, choice_, error);
        EXPECT_TRUE(error.isEmpty()) << "removing a missing entry";
    }
}

TEST_F(ShortcutsTest, ProgramPathsWithSpecialCharactersSurviveTheExecLine)
{
    // Desktop entries give blanks, quotes, dollar signs and backticks a meaning in Exec, and a
    // percent sign starts a field code unless it is doubled. Each must be escaped on writing and
    // restored on reading to get the same path back.
    const QString odd = dir_.write(QStringLiteral("opt/a \"q\" $HOME `x` 100% (b)/run me"), "#!/bin/sh\n");
    QString error;
    SetUnsetShortCut(true, QStringLiteral("Odd"), Prog(odd), kShortcutStartup, choice_, error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    const QString link = GetShortcutPath(QStringLiteral("Odd"), kShortcutStartup, choice_);
    EXPECT_EQ(validate(platform::ToHostPath(link)), QString());
    QString target, arguments;
    EXPECT_TRUE(GetShortcutInfo(link, target, arguments));
    EXPECT_EQ(platform::ToHostPath(target), odd);
    // The trailing backslash is the hard case: unescaped, it would swallow the closing quote and
    // run into whatever follows.
    const QStringList args{QStringLiteral("two words"), QStringLiteral("50%"), QStringLiteral("C:\\dir\\")};
    EXPECT_EQ(SplitDesktopExec(DesktopExecValue(odd, args)), QStringList{odd} + args);
}

TEST_F(ShortcutsTest, AFolderThatCannotBeWrittenIsReported)
{
    setIni("0");
    // A plain file named etc prevents the folder from being created even for root, whom missing
    // permissions would not stop.
    dir_.write(QStringLiteral("etc"), "a file where the folder should be");
    QString error;
    SetUnsetShortCut(true, QStringLiteral("Varnok"), Prog(program_), kShortcutStartup, choice_, error);
    const QString link = Prog(dir_.file(QStringLiteral("etc/autostart/Varnok.desktop")));
    EXPECT_EQ(error, QStringLiteral("Unable to create shortcut \"") + link
                         + QStringLiteral("\"\r\nRun the program with administrator privileges and try again."));
    QString target, arguments;
    // No entry came into being, so there is nothing to read back.
    EXPECT_FALSE(GetShortcutInfo(link, target, arguments));
}
