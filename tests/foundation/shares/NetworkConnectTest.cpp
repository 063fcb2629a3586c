// Share connections against the connector table (VARNOK_CONNECTABLE_SHARES):
// folders of the test stand for shares with a login and password. Every
// test leaves nothing connected.
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/shares/NetworkConnect.h"
#include "foundation/stored/StoredTexts.h"
#include "foundation/text/CommonStrings.h"
#include "platform/ShareTable.h"
#include "support/QtPrinters.h"
#include "support/TempDir.h"
#include "support/TestInstallation.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

const QString kPassword = QStringLiteral("Pa55word");

// Gives each test its own folder with three shares mapped into it and the packed login that opens
// docs and share2. Connections and the environment outlive a test object, so TearDown has to undo
// both.
class ShareConnections : public ::testing::Test {
protected:
    void SetUp() override
    {
        TranslateCommonStrings();
        for (const char *name : {"docs", "pub", "share2"})
            QDir().mkpath(dir_.file(QString::fromLatin1(name)));
        // Entries are split by ";" and read share=folder, with "|login|password" added where the
        // share asks for them; pub has neither. One arg call fills all places at once, so a
        // percent sign in a folder's path is not taken for a place.
        qputenv("VARNOK_CONNECTABLE_SHARES",
                QStringLiteral("\\\\srv\\docs=%1|alice|%2;\\\\srv\\pub=%3;\\\\srv\\share2=%4|alice|%2")
                    .arg(dir_.file(QStringLiteral("docs")), kPassword, dir_.file(QStringLiteral("pub")),
                         dir_.file(QStringLiteral("share2")))
                    .toUtf8());
    }
    void TearDown() override
    {
        QString ignored;
        // The errors are ignored because a test may have disconnected the share itself or never
        // connected it.
        for (const char *share : {"docs", "pub", "share2"})
            WNetDisconnect(QStringLiteral("srv"), QString::fromLatin1(share), ignored);
        // The check follows the disconnecting and comes before the variable is removed, so the
        // table is still there while it looks for leftover connections. An unconnected share has
        // an empty host path.
        for (const char *share : {"docs", "pub", "share2"})
            EXPECT_EQ(platform::ShareToHostPath(QStringLiteral("\\\\srv\\") + QString::fromLatin1(share)), "");
        qunsetenv("VARNOK_CONNECTABLE_SHARES");
    }
    QString trace() const { return QString::fromUtf8(dir_.read(QStringLiteral("trace.log"))); }

    TestDir dir_;
    // Built after dir_ and destroyed before it, so the folder exists for as long as the
    // installation uses it.
    TestInstallation install_{dir_};
    const QString alice_ = PackAccessParam(QStringLiteral("alice"), kPassword);
};

} // namespace

// The last argument of NetworkConnect chooses between a trial and a lasting connection: true
// checks the login and leaves the share unmapped, false leaves it mapped until WNetDisconnect.
TEST_F(ShareConnections, RightLoginConnectsATestConnectionLeavesNothing)
{
    const QString path = QStringLiteral("\\\\srv\\docs\\a");
    // An old text in the variable shows that success clears it.
    QString error = QStringLiteral("old");
    NetworkConnect(path, alice_, false, error, true);
    EXPECT_EQ(error, "");
    EXPECT_EQ(platform::ShareToHostPath(path), "");

    NetworkConnect(path, alice_, false, error, false);
    EXPECT_EQ(error, "");
    // The rest of the path is appended to the share's folder. Nothing named "a" was created there,
    // so the mapping does not depend on the target existing.
    EXPECT_EQ(platform::ShareToHostPath(path), dir_.file(QStringLiteral("docs/a")));

    // Connected already, under another login: a warning in the trace, no error.
    NetworkConnect(path, PackAccessParam(QStringLiteral("bob"), QStringLiteral("x")), false, error, false);
    // The table has no login "bob" for docs, yet the call succeeds because the share is connected
    // already.
    EXPECT_EQ(error, "");
    EXPECT_TRUE(trace().contains(QStringLiteral("WNetConnect warning: Code=1219, ")));

    WNetDisconnect(QStringLiteral("srv"), QStringLiteral("docs"), error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(platform::ShareToHostPath(path), "");
    WNetDisconnect(QStringLiteral("srv"), QStringLiteral("docs"), error); // not connected: no error
    EXPECT_EQ(error, "");
}

TEST_F(ShareConnections, FailuresGiveTheUsersTexts)
{
    // The packed text carries a password that can be told apart in the trace, for the check at the
    // end of the test.
    const QString wrong = PackAccessParam(QStringLiteral("alice"), QStringLiteral("wrongpass"));
    const QString loginOnly = PackAccessParam(QStringLiteral("alice"), QString());
    const struct {
        QString path, access;
        // On one line each character of a line break turns into a space: the CR LF before "(code
        // 13)" in the docs case comes out as two spaces.
        bool oneLine;
        QString expected;
    } cases[] = {
        {QStringLiteral("\\\\srv\\docs\\a"), wrong, false,
         QStringLiteral("[97]Не удалось получить доступ к \"\\\\srv\\docs\\a\" с указанными параметрами "
                        "login: alice, password: ***** (code 13) Permission denied")},
        {QStringLiteral("\\\\srv\\nope"), QString(), false,
         QStringLiteral("[1025]Не удалось получить доступ к \"\\\\srv\\nope\".\r\n(code 1203) The network name "
                        "cannot be found.\r\n\r\n[1016]Проверьте, правильно ли указан путь.")},
        // a login without a password: the current user's credentials
        {QStringLiteral("\\\\srv\\docs"), loginOnly, true,
         QStringLiteral("[1025]Не удалось получить доступ к \"\\\\srv\\docs\".  (code 13) Permission denied")},
        {QStringLiteral("\\\\srv\\pub\\x"), loginOnly, true, QString()},
    };
    for (const auto &c : cases) {
        QString error;
        // Each case is a trial connection, so pub, which needs no login and succeeds, leaves
        // nothing mapped for the next one.
        NetworkConnect(c.path, c.access, c.oneLine, error, true);
        EXPECT_EQ(error, c.expected) << c.path.toStdString();
    }
    EXPECT_TRUE(trace().contains(QStringLiteral("WNetConnect error to \\\\srv\\nope, (code 1203)")));
    EXPECT_FALSE(trace().contains(QStringLiteral("wrongpass")));
}

// The list of failed shares is carried from call to call, and a share in it is not tried again.
// The number chooses the closing words: 1 speaks of a folder, 2 of a file, and 3 adds none once
// the share is known to have failed.
TEST_F(ShareConnections, ConnectToShareTriesAFailingShareOnce)
{
    QStringList failed;
    QString warning;
    ConnectToShare(QStringLiteral("\\\\srv\\sh\\a"), alice_, 1, warning, failed);
    EXPECT_EQ(warning, QStringLiteral("Warning:  [97]Не удалось получить доступ к \"\\\\srv\\sh\\a\" с указанными "
                                      "параметрами login: alice, password: ***** (code 1203) The network name cannot "
                                      "be found..  [78]Папка \"\\\\srv\\sh\\a\" пропущена."));
    // The share's root is stored, not the path asked for, so other paths on the same share are
    // recognised.
    EXPECT_EQ(failed, QStringList{QStringLiteral("\\\\srv\\sh")});

    ConnectToShare(QStringLiteral("\\\\SRV\\Sh\\b.txt"), alice_, 2, warning, failed);
    // The share is matched without regard to case, and the reason is not repeated: the warning
    // holds just the skipped file, spelled as the caller gave it.
    EXPECT_EQ(warning, QStringLiteral("Warning: [84]Файл \"\\\\SRV\\Sh\\b.txt\" пропущен."));
    ConnectToShare(QStringLiteral("\\\\srv\\sh\\c"), alice_, 3, warning, failed);
    EXPECT_EQ(warning, "");
    // Three calls leave one failed attempt in the trace. The comma closes the share's name, so a
    // longer name would not be counted.
    EXPECT_EQ(trace().count(QStringLiteral("WNetConnect error to \\\\srv\\sh,")), 1);

    // Another share whose name begins the same is tried and connects.
    ConnectToShare(QStringLiteral("\\\\srv\\share2\\x"), alice_, 1, warning, failed);
    // The failed "sh" is the beginning of "share2"; comparing bare prefixes would skip a share
    // that works.
    EXPECT_EQ(warning, "");
    EXPECT_EQ(platform::ShareToHostPath(QStringLiteral("\\\\srv\\share2\\x")), dir_.file(QStringLiteral("share2/x")));
    EXPECT_EQ(failed.size(), 1);

    // A local path has no share to connect, so it passes without a warning.
    ConnectToShare(QStringLiteral("C:\\data"), alice_, 1, warning, failed);
    EXPECT_EQ(warning, "");
}
