/*
 * Checks the validators for server names, volume names, paths, masks and expressions in angle
 * brackets. The name and path checks share one result scheme: 1 for valid, 0 for blank and -1 for
 * invalid, so callers can tell a field left blank from a wrong one. The mask and expression
 * functions report positions instead, counted from 1 with 0 for none. Paths and expressions take
 * an isNET flag that changes the rules.
 */
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/text/Validity.h"
#include "platform/DriveTable.h"
#include "support/FakeTranslation.h"
#include "support/TempDir.h"
#include "support/TextLiterals.h"

#include <gtest/gtest.h>

namespace {
using Row = std::pair<const char *, int>;

// Taking the array by reference lets the compiler deduce N, so rows can be added without keeping a
// count.
template <size_t N>
void expectResults(qint8 (*test)(const QString &), const Row (&rows)[N])
{
    for (const auto &[text, expected] : rows)
        EXPECT_EQ(test(u8(text)), expected) << text;
}
} // namespace

TEST(Validity, IsValidServerName)
{
    // Dots must separate non-empty parts, which rules out one at either end or two together. A
    // port, a blank or non-Latin letters are refused, whereas "_" and "-" are allowed.
    const Row rows[] = {
        {"smtp.mail.example.com", 1}, {"my_host-1", 1}, {"127.0.0.1", 1}, {"  ", 0},        {"host name", -1},
        {"host..name", -1},           {".host", -1},    {"host.", -1},     {"host:21", -1}, {"хост.рф", -1},
    };
    expectResults(IsValidServerName, rows);
}

TEST(Validity, IsValidVolumeName)
{
    // Unlike server names, Cyrillic letters and inner blanks are fine here; parentheses are not.
    const Row rows[] = {
        {"BACKUP", 1}, {"Диск 2", 1}, {"", 0},        {" ", 0},        {"USB(1)", -1},
        {"a:b", -1},   {"a*b", -1},   {"a\\b", -1},   {"a\"b", -1},    {"a|b", -1},
    };
    expectResults(IsValidVolumeName, rows);
    // The symbol check lets a control character through while refusing "?", so it is no test for
    // printable text.
    EXPECT_TRUE(IsValidSymbol(QChar(7)));
    EXPECT_FALSE(IsValidSymbol(QLatin1Char('?')));
}

TEST(Validity, IsValidPath)
{
    struct PathRow {
        const char *path;
        bool isNET;
        int expected;
    };
    // Without isNET a path needs a drive, a share or a label such as <BACKUP>:, followed by a
    // backslash; two backslashes are accepted at the start but not later. With isNET it uses "/",
    // may be relative and may even repeat the slash.
    const PathRow rows[] = {
        {"C:\\Data\\Docs", false, 1},
        {"\\\\server\\share\\dir", false, 1},
        {"C:\\Data\\\\Docs", false, -1}, // two backslashes after the start
        {"C:Data", false, -1},
        {"C:", false, -1},
        {"Data\\Docs", false, -1},
        {"C:\\Data/Docs", false, -1},
        {"C:\\Data\\*.txt", false, -1},
        {"<BACKUP>:\\Data", false, 1},
        {"<BACKUP>:Data", false, -1},
        {"  ", false, 0},
        {"/backups/daily", true, 1},
        {"backups", true, 1},
        {"/backups//daily", true, 1},
        {"/back|ups", true, -1},
        {"dir\\\\x", true, -1},
    };
    for (const PathRow &r : rows)
        EXPECT_EQ(IsValidPath(u8(r.path), r.isNET), r.expected) << r.path << " isNET=" << r.isNET;
}

TEST(Validity, MasksAndRegularExpressions)
{
    // Gives the position of the last mask character: "?" is fourth in "a*b?c", although "*" comes
    // earlier.
    EXPECT_EQ(IsMaskPresent(QStringLiteral("a*b?c")), 4);
    EXPECT_EQ(IsMaskPresent(QStringLiteral("a*b")), 2);
    EXPECT_EQ(IsMaskPresent(QStringLiteral("abc")), 0);
    EXPECT_TRUE(IsRegEx(QStringLiteral("<.*\\.txt>")));
    // The brackets must enclose the whole text with none inside, so the inner ">" disqualifies
    // this one.
    EXPECT_FALSE(IsRegEx(QStringLiteral("<a>b>")));
    EXPECT_FALSE(IsRegEx(QStringLiteral("a<b>")));

    struct RegExRow {
        const char *path;
        bool isNET;
        bool found;
        int open, close;
    };
    // With isNET the leading <BACKUP> is no longer taken as a volume label, so it is found at 1 to
    // 8. In the last row the brackets are in the wrong order: the answer is false, yet both
    // positions are still reported.
    const RegExRow rows[] = {
        {"C:\\dir\\<.*>", false, true, 8, 11},
        {"<BACKUP>:\\dir\\<x>", false, true, 15, 17}, // the volume label is not an expression
        {"<BACKUP>:\\dir", false, false, 0, 0},
        {"<BACKUP>:\\dir", true, true, 1, 8},
        {"C:\\a>b<", false, false, 7, 5},
    };
    for (const RegExRow &r : rows) {
        // Neither -1 is an expected value, so the rows with 0 prove that both outputs are written
        // even when nothing is found.
        int open = -1, close = -1;
        EXPECT_EQ(IsRegExPresent(u8(r.path), open, close, r.isNET), r.found) << r.path;
        EXPECT_EQ(open, r.open) << r.path;
        EXPECT_EQ(close, r.close) << r.path;
    }
}
