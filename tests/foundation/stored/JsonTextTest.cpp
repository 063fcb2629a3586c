// Stored JSON texts from a hostile or broken catalogue: nesting, numbers out
// of range and error texts that stay short.
#include "foundation/stored/JsonMembers.h"
#include "foundation/stored/JsonText.h"
#include "foundation/stored/ScheduleCode.h"
#include "foundation/stored/TaskTexts.h"
#include "foundation/text/QKError.h"

#include <climits>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Wraps the inner text in depth pairs of brackets, so nested(2) is "[[1]]".
QString nested(int depth, const char *inner = "1")
{
    return QString(depth, QLatin1Char('[')) + QLatin1String(inner) + QString(depth, QLatin1Char(']'));
}

// Returns the message of the QKError thrown by the call. Other exception types pass through and
// fail the test. If nothing is thrown, the fixed text makes the comparisons of beginnings and
// endings fail readably.
QString raised(const std::function<void()> &call)
{
    try {
        call();
    } catch (const QKError &e) {
        return e.message();
    }
    return QStringLiteral("nothing raised");
}

} // namespace

TEST(JsonText, NestingIsLimited)
{
    TJSON value;
    QString error;
    EXPECT_TRUE(ParseJSON(nested(kMaxJSONDepth), value, &error));
    EXPECT_FALSE(ParseJSON(nested(kMaxJSONDepth + 1), value, &error));
    // The value was filled by the successful parse before, so this shows that a refused text
    // resets it.
    EXPECT_TRUE(value.is_null());
    // The 64 is written out here, so changing kMaxJSONDepth means changing the expected texts too.
    EXPECT_EQ(error, QStringLiteral("nested deeper than 64 levels"));
    // brackets inside strings are text, also after an escaped quote
    EXPECT_TRUE(ParseJSON(QStringLiteral("{\"a\": \"\\\"") + QString(1000, QLatin1Char('[')) + QStringLiteral("\"}"), value));
    // The object, the array and the inner object make 3; the brackets in the string "]]]" close
    // nothing.
    EXPECT_EQ(JSONNestingDepth(QStringLiteral(R"({"a": [{"b": "]]]}"}]})")), 3);
    EXPECT_FALSE(ParseJSON(QStringLiteral("[1,"), value, &error));
    EXPECT_EQ(error, QStringLiteral("not valid JSON"));

    // A million levels are refused at once, without a stack or memory to match.
    const QString deep = nested(1000000);
    EXPECT_FALSE(ParseJSON(deep, value));
    const QString message = raised([&] { ParseScheduleCode(QStringLiteral("{\"ByTime\": ") + deep + QLatin1Char('}')); });
    EXPECT_TRUE(message.startsWith(QStringLiteral("The schedule code is nested deeper than 64 levels: {\"ByTime\": [[[")))
        << message.toStdString();
    // The input has over two million characters, so the message can quote only its beginning.
    EXPECT_LT(message.size(), 200);
    EXPECT_THROW(ParseCond(deep), EAssertionFailed);
    EXPECT_THROW(ParseSyncRules(deep), EAssertionFailed);
    EXPECT_THROW(ParseArchiveSettings(1, deep), EAssertionFailed);
}

TEST(JsonMembers, WholeNumbersOutOfRangeAreRefusedNotWrapped)
{
    // The value is compared only where ok is true. "5.0" counts as whole and "2.5" does not, and a
    // number in quotes is accepted within the same range. 4294967297 is 2^32 + 1 and would become
    // 1 if cut to 32 bits.
    const struct {
        const char *text;
        bool ok;
        int value;
    } cases[] = {
        {"5", true, 5},
        {"-2147483648", true, INT_MIN},
        {"2147483647", true, INT_MAX},
        {"5.0", true, 5},
        {"\"7\"", true, 7},
        {"2147483648", false, 0},
        {"-2147483649", false, 0},
        {"4294967297", false, 0},
        {"18446744073709551615", false, 0}, // read as a signed 64-bit number it is -1
        {"9223372036854775808", false, 0},
        {"1e300", false, 0},
        {"2.5", false, 0},
        {"\"99999999999\"", false, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        TJSON object;
        // The text goes in without added quotes, so 5 becomes a JSON number and "\"7\"" a JSON
        // string.
        ASSERT_TRUE(ParseJSON(QStringLiteral("{\"n\": %1}").arg(QLatin1String(c.text)), object));
        if (c.ok) {
            // No row expects the default -7, so falling back to it would be noticed.
            EXPECT_EQ(JSONInt(object, "n", -7), c.value);
        } else {
            const QString message = raised([&] { JSONInt(object, "n", -7); });
            EXPECT_TRUE(message.startsWith(QStringLiteral("JSON member \"n\" has a value of the wrong type or out of range")))
                << message.toStdString();
        }
    }
}

// An error names the value without writing all of it out again.
TEST(JsonMembers, ErrorTextsStayShort)
{
    TJSON object;
    const QString longText = QString(100000, QLatin1Char('x'));
    // Sixty arrays inside the object make 61 levels, still under the limit, so parsing succeeds
    // and the errors come from reading the members.
    ASSERT_TRUE(ParseJSON(QStringLiteral("{\"a\": \"%1\", \"b\": %2, \"c\": {\"d\": \"%1\"}}").arg(longText, nested(60)), object));
    for (const char *member : {"a", "b", "c"}) {
        const QString message = raised([&] { JSONInt(object, member, 0); });
        EXPECT_LT(message.size(), 150) << member;
    }
    // For arrays and objects the message ends with the kind of value in place of its content.
    EXPECT_TRUE(raised([&] { JSONBool(object, "b", false); }).endsWith(QStringLiteral(": an array")));
    EXPECT_TRUE(raised([&] { JSONInt(object, "c", 0); }).endsWith(QStringLiteral(": an object")));
    EXPECT_LT(raised([&] { ParseScheduleItems(QStringLiteral("{\"x\": \"%1\"}").arg(longText)); }).size(), 150);
}
