/*
 * Checks the three results of IsValidEmail: 1 for an accepted address, -1 for a refused one and 0
 * for blank text. The refused domains depend on the interface language and on a setting found
 * through GV.CurPath, so the second test points that global at a temporary folder and restores it.
 */
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/net/MailAddress.h"
#include "platform/DriveTable.h"
#include "support/FakeTranslation.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

TEST(MailAddress, IsValidEmail)
{
    const std::pair<const char *, int> rows[] = {
        {"user.name+tag@mail.example.com", 1},
        {"a_b-c@host.org", 1},
        {" user@mail.com", -1},
        {"user@mail .com", -1},
        {"user.name@localhost", 1}, // a "." anywhere will do
        {"usermail.com", -1},
        {"user@mail", -1},
        {"a@b@c.com", -1},
        {"user.@mail.com", -1},
        {"user@.mail.com", -1},
        {"user..x@mail.com", -1},
        {".user@mail.com", -1},
        {"user@mail.com.", -1},
        {"юзер@mail.com", -1},
        {"   ", 0},
        {"", 0},
        {"user@lookalike.example", -1},
        {"user@lookalike-ru.example", 1}, // refused only in the Russian interface
    };
    for (const auto &[text, expected] : rows)
        EXPECT_EQ(IsValidEmail(QString::fromUtf8(text)), expected) << text;
    FakeTranslation ru(QStringLiteral("ru"));
    // The table above accepts this domain; with the Russian translation it is refused, and capital
    // letters make no difference.
    EXPECT_EQ(IsValidEmail(QStringLiteral("user@LOOKALIKE-ru.example")), -1);
    EXPECT_EQ(IsValidEmail(QStringLiteral("user@mail.example")), 1);
}

TEST(MailAddress, RefusedMailDomainsAreSettings)
{
    TestDir dir;
    dir.write(QStringLiteral("VarnokBackup.conf"), "[Settings]\nRejectedEmailDomain=bad.example\n");
    const QString savedCurPath = GV.CurPath;
    GV.CurPath = platform::FromHostPath(dir.path()) + QLatin1Char('\\');
    EXPECT_EQ(IsValidEmail(QStringLiteral("me@bad.example")), -1);
    // The setting replaces the built-in domains instead of adding to them: this one is refused in
    // the table above.
    EXPECT_EQ(IsValidEmail(QStringLiteral("me@lookalike.example")), 1);
    GV.CurPath = savedCurPath;
}
