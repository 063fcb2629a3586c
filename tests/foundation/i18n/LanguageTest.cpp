// The choice of the interface language, keyboard languages and the checked
// message formatter.
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/diagnostics/TraceLog.h"
#include "foundation/i18n/Language.h"
#include "foundation/i18n/LocaleCodes.h"
#include "foundation/i18n/PrlTranslate.h"
#include "foundation/text/MessageFormat.h"
#include "foundation/text/SizeText.h"
#include "platform/DriveTable.h"
#include "support/LocaleEnv.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace {

// Tests the choice of language against a small dictionary with three languages and no items, and
// the locale codes, keyboard layouts and formatter with tables of cases. SetUp loads the
// dictionary and registers the engine in the global GV.Translator; GetLocaleLanguage is called
// without an engine, while SetLanguage gets it as an argument. Settings that outlive a test, such
// as the translator, the trace file name and the number format, are put back at its end.
class LanguageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // InitDictionary returns an error text, empty on success. English and Chinese list two
        // codes each, so en_GB (0809) and zh_TW (0404) match by the second one.
        ASSERT_EQ(engine_.InitDictionary(dir_.write(QStringLiteral("qk.lng"), R"(<?xml version="1.0"?>
<Parlon_translation_toolkit_dictionary_file>
  <Languages>
    <ru IsEnabled="1" LOCALE_ILANGUAGE_CODE="0419"/>
    <en IsEnabled="1" LOCALE_ILANGUAGE_CODE="0409,0809"/>
    <zh IsEnabled="1" LOCALE_ILANGUAGE_CODE="0804,0404"/>
  </Languages>
</Parlon_translation_toolkit_dictionary_file>)")),
                  QString());
        GV.Translator = &engine_;
    }
    // The global points at a member of the fixture and would dangle once the fixture is destroyed.
    void TearDown() override { GV.Translator = nullptr; }

    TestDir dir_;
    TPrlTranslate engine_;
};

} // namespace

TEST(LocaleCodes, WindowsLanguageCodesOfLocales)
{
    // The letters of a code are in lower case, as in "0c07", and the comparison is exact.
    // Different locales may share a code: ru_UA gives the same 0419 as ru_RU, and "C" the 0409 of
    // en_US.
    const struct {
        const char *locale;
        const char *code;
    } cases[] = {
        {"en_US", "0409"}, {"en_GB", "0809"}, {"en_ZA", "1c09"}, {"ru_RU", "0419"}, {"ru_UA", "0419"},
        {"de_AT", "0c07"}, {"zh_CN", "0804"}, {"zh_TW", "0404"}, {"es_ES", "0c0a"}, {"pt_PT", "0816"},
        {"uk_UA", "0422"}, {"C", "0409"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(LocaleILanguage(QLocale(QString::fromLatin1(c.locale))), QString::fromLatin1(c.code)) << c.locale;
}

TEST_F(LanguageTest, LocaleLanguageFromTheEnvironment)
{
    // German is not in the dictionary, so de_DE ends in English, as do "C" and an empty value.
    const struct {
        const char *lang;
        const char *id;
    } cases[] = {
        {"ru_RU.UTF-8", "ru"}, {"en_GB.UTF-8", "en"}, {"zh_TW.UTF-8", "zh"}, {"de_DE.UTF-8", "en"},
        {"C", "en"},           {"", "en"},
    };
    for (const auto &c : cases) {
        LocaleEnv env(c.lang);
        EXPECT_EQ(GetLocaleLanguage(false), QString::fromLatin1(c.id)) << c.lang;
    }
    LocaleEnv env("en_US.UTF-8");
    qputenv("LC_MESSAGES", "ru_RU.UTF-8"); // the messages category comes before LANG
    EXPECT_EQ(GetLocaleLanguage(false), QStringLiteral("ru"));
}

TEST_F(LanguageTest, LocaleDetailsAreTraced)
{
    GV.TraceLogFileName = platform::FromHostPath(dir_.file(QStringLiteral("trace.log")));
    LocaleEnv env("ru_RU.UTF-8");
    EXPECT_EQ(GetLocaleLanguage(true), QStringLiteral("ru"));
    const QString trace = QString::fromUtf8(dir_.read(QStringLiteral("trace.log")));
    EXPECT_TRUE(trace.contains(QStringLiteral("LOCALE_ILANGUAGE: 0419")));
    // The same code in decimal: hexadecimal 0419 is 4 * 256 + 25 = 1049.
    EXPECT_TRUE(trace.contains(QStringLiteral("GetUserDefaultLangID: 1049")));
    EXPECT_TRUE(trace.contains(QStringLiteral("LOCALE_SENGCOUNTRY: Russia")));
    // The name is global and the file lies in this test's own directory, so later tests must not
    // go on tracing there. The checks above are EXPECT, which do not leave the test on failure, so
    // this line is still reached.
    GV.TraceLogFileName.clear();
}

TEST_F(LanguageTest, SetLanguageFromTheParameterOrTheLocale)
{
    QString stored;
    int saves = 0;
    QString param;
    // The language parameter is a pair of functions, one to read and one to store. Both capture
    // the locals by reference, so each case below only changes param and then looks at stored and
    // saves.
    const TLangParameter lang{[&] { return param; }, [&](const QString &v) { stored = v, ++saves; }};
    // The order of the rows matters, because the engine is shared: the last row fails to set "de"
    // and expects the "ru" left by the row before it. The first row shows that a parameter goes
    // before the locale.
    const struct {
        const char *param;
        const char *locale;
        const char *error;
        const char *current;
        const char *stored;
    } cases[] = {
        {"ru", "zh_CN.UTF-8", "", "ru", ""},
        {"", "zh_CN.UTF-8", "", "zh", "zh"}, // only Chinese is kept
        {"", "de_DE.UTF-8", "", "en", ""},
        {"", "ru_RU.UTF-8", "", "ru", ""},
        {"de", "ru_RU.UTF-8", "Unable to set the language \"de\"", "ru", ""}, // stays as it was
    };
    for (const auto &c : cases) {
        LocaleEnv env(c.locale);
        param = QString::fromLatin1(c.param);
        stored.clear();
        saves = 0;
        EXPECT_EQ(SetLanguage(&engine_, lang), QString::fromLatin1(c.error)) << c.param << c.locale;
        EXPECT_EQ(engine_.CurrentLangID(), QString::fromLatin1(c.current)) << c.param << c.locale;
        EXPECT_EQ(stored, QString::fromLatin1(c.stored)) << c.param << c.locale;
        // Counting the calls also catches a needless save of an empty string, which stored alone
        // could not show.
        EXPECT_EQ(saves, stored.isEmpty() ? 0 : 1);
    }
}

TEST(KeyboardLang, LanguageOfAKeyboardLayout)
{
    // The variant after the layout, as in "de(neo)" or "gb+intl", does not change the result. The
    // code is that of the language, not of the layout: "ua" gives "UK". An empty or unknown layout
    // gives an empty string.
    const struct {
        const char *layout;
        int count;
        QString expected;
    } cases[] = {
        {"us", 2, QStringLiteral("EN")},    {"us", 3, QStringLiteral("ENG")}, {"ru", 2, QStringLiteral("RU")},
        {"ru", 3, QStringLiteral("РУС")},   {"ua", 2, QStringLiteral("UK")},  {"de(neo)", 2, QStringLiteral("DE")},
        {"gb+intl", 3, QStringLiteral("ENG")}, {"", 2, QString()},            {"nosuchlayout", 2, QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(KeyboardLangOfLayout(QString::fromLatin1(c.layout), c.count), c.expected)
            << c.layout << " " << c.count;
}

TEST(MessageFormat, PlaceholdersAreCheckedAgainstTheArguments)
{
    // Fixed separators make the expected numbers independent of the machine's locale.
    TFormatSettings fs = UserFormatSettings();
    fs.DecimalSeparator = QLatin1Char(',');
    fs.ThousandSeparator = QLatin1Char(' ');
    SetUserFormatSettings(fs);
    // An index moves the position for the placeholders after it: in "%1:s %0:s %s" with a and b,
    // the last one follows index 0 and takes argument 1, giving "b a b". A star uses up an
    // argument as the width: "%*d|" with 4 and 7 writes 7 in four places. Precision pads an
    // integer with zeros but cuts a string: "%3.3d" of 7 is "007", "%.2s" of "abcdef" is "ab".
    const struct {
        const char *pattern;
        QVariantList args;
        QString expected;
    } cases[] = {
        {"Поле \"%s\" не заполнено.", {QStringLiteral("Имя")}, QStringLiteral("Поле \"Имя\" не заполнено.")},
        {"%s of %d", {QStringLiteral("a"), 5}, QStringLiteral("a of 5")},
        // Fewer arguments than placeholders: the rest stays as written.
        {"%s and %s and %d", {QStringLiteral("one")}, QStringLiteral("one and %s and %d")},
        {"no placeholders", {1, QStringLiteral("x")}, QStringLiteral("no placeholders")},
        {"%d%%", {50}, QStringLiteral("50%")},
        {"%2.2d:%3.3d", {5, 7}, QStringLiteral("05:007")},
        {"[%5s][%-5s]", {QStringLiteral("ab"), QStringLiteral("cd")}, QStringLiteral("[   ab][cd   ]")},
        {"%.2s", {QStringLiteral("abcdef")}, QStringLiteral("ab")},
        {"%1:s %0:s %s", {QStringLiteral("a"), QStringLiteral("b")}, QStringLiteral("b a b")},
        {"%5:s", {QStringLiteral("a")}, QStringLiteral("%5:s")},
        {"%*d|", {4, 7}, QStringLiteral("   7|")},
        {"%*d|", {}, QStringLiteral("%*d|")},
        {"%x", {255}, QStringLiteral("FF")},
        {"%d", {-12}, QStringLiteral("-12")},
        {"%.2f", {3.14159}, QStringLiteral("3,14")},
        {"%n", {1234567.5}, QStringLiteral("1 234 567,50")},
        {"%e", {1234.5}, QStringLiteral("1,23450000000000E+003")},
        // An argument of another kind is written as its text.
        {"%d files", {QStringLiteral("many")}, QStringLiteral("many files")},
        {"%s", {42}, QStringLiteral("42")},
        {"100% sure %", {}, QStringLiteral("100% sure %")},
        {"%q %s", {QStringLiteral("x")}, QStringLiteral("%q x")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FormatList(QString::fromUtf8(c.pattern), c.args), c.expected) << c.pattern;
    // Format takes the arguments directly instead of a list; the types here are a C string, a long
    // and an unsigned long long.
    EXPECT_EQ(Format(QStringLiteral("%s: %d, %u"), "a", 3L, 4ULL), QStringLiteral("a: 3, 4"));
    // The settings are shared by the whole process, so the comma and space set above must not
    // reach other tests.
    SetUserFormatSettings(TFormatSettings::FromLocale(QLocale::system()));
}
