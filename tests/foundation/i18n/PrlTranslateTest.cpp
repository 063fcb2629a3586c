// The translation engine against language files written by the tests and
// against the program's own lang/qk.lng.
#include "foundation/diagnostics/Sanitizers.h"
#include "foundation/i18n/PrlTranslate.h"
#include "foundation/text/CommonStrings.h"
#include "support/TempDir.h"

#include <QFile>
#include <gtest/gtest.h>
#include <memory>

namespace {

const QByteArray kThreeLanguages = R"(<?xml version="1.0" encoding="UTF-8"?>
<Parlon_translation_toolkit_dictionary_file>
  <Languages>
    <ru IsEnabled="1" LOCALE_ILANGUAGE_CODE="0419"/>
    <de IsEnabled="0" LOCALE_ILANGUAGE_CODE="0407"/>
    <en IsEnabled="1" LOCALE_ILANGUAGE_CODE="0809,0409"/>
    <fr IsEnabled="yes" LOCALE_ILANGUAGE_CODE="040c"/>
    <zh IsEnabled="1" LOCALE_ILANGUAGE_CODE="04091,0804"/>
  </Languages>
  <Item N="12"><ru Message="Двенадцать"/><de Message="Zwoelf"/><en Message="Twelve"/><zh Message="十二"/></Item>
  <Item N="13"><ru Message="Строка 1&lt;br&gt;Строка 2"/><en Message="Line 1&lt;br&gt;Line 2&lt;BR&gt;x"/></Item>
  <Item N="14"><ru Message="Только по-русски"/></Item>
  <!-- a comment -->
  <Item N="007"><en Message="Seven"/></Item>
  <Item N="12"><en Message="Second twelve"/></Item>
</Parlon_translation_toolkit_dictionary_file>
)";

class Engine {
public:
    explicit Engine(const QByteArray &xml)
    {
        path = dir.write(QStringLiteral("qk.lng"), xml);
        error = engine->InitDictionary(path);
    }
    TestDir dir;
    QString path;
    std::unique_ptr<TPrlTranslate> engine = std::make_unique<TPrlTranslate>();
    QString error;
};

QStringList langs(const TPrlTranslate &e)
{
    QStringList l;
    e.GetLangIDs(&l);
    return l;
}

} // namespace

TEST(PrlTranslate, LoadsOnlyEnabledLanguagesAndTranslatesLiterals)
{
    Engine f(kThreeLanguages);
    ASSERT_EQ(f.error, QString());
    TPrlTranslate &e = *f.engine;
    EXPECT_EQ(langs(e), QStringList({"ru", "en", "zh"}));
    EXPECT_EQ(e.DictNumbers(), QStringList({"12", "13", "14", "007", "12"}));
    EXPECT_EQ(e.CurrentLangID(), QString());
    // No language set yet: nothing is translated.
    EXPECT_EQ(e.Translate(QStringLiteral("[12]abc"), QString()), QStringLiteral("[12]abc"));

    ASSERT_TRUE(e.SetLangID(QStringLiteral("en")));
    const struct {
        const char *text;
        const char *lang;
        QString expected;
    } cases[] = {
        {"[12]abc", "", QStringLiteral("Twelve")}, // the first item of a number wins
        {"[12]abc", "ru", QStringLiteral("Двенадцать")},
        {"[12]abc", "EN", QStringLiteral("Twelve")}, // ids compared without case here
        {"[12]abc", "de", QStringLiteral("[12]abc")}, // a disabled language is not loaded
        {"[12]", "zh", QStringLiteral("十二")},
        {"[13]x", "", QStringLiteral("Line 1\r\nLine 2<BR>x")},
        {"[13]x", "ru", QStringLiteral("Строка 1\r\nСтрока 2")},
        {"[14]Только", "", QString()}, // the number exists, the message does not
        {"[99]abc", "", QStringLiteral("[99]abc")},
        {"x[12]", "", QStringLiteral("x[12]")},
        {"[12", "", QStringLiteral("[12")},
        {"[]x", "", QStringLiteral("[]x")},
        {"[ab]x", "", QStringLiteral("[ab]x")},
        {"[ 12]x", "", QStringLiteral("[ 12]x")},
        {"[7]x", "", QStringLiteral("[7]x")}, // "007" in the file is never found
        {"[007]x", "", QStringLiteral("[007]x")},
        {"", "", QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(e.Translate(QString::fromUtf8(c.text), QString::fromLatin1(c.lang)), c.expected)
            << c.text << " / " << c.lang;

    // Tr goes through the registered engine, and back to the text without it.
    EXPECT_EQ(Tr(QStringLiteral("[12]abc")), QStringLiteral("Twelve"));
    f.engine.reset();
    EXPECT_EQ(Tr(QStringLiteral("[12]abc")), QStringLiteral("[12]abc"));
}

TEST(PrlTranslate, LanguageChoiceByIdAndByLocaleCode)
{
    Engine f(kThreeLanguages);
    TPrlTranslate &e = *f.engine;
    EXPECT_FALSE(e.SetLangID(QStringLiteral("EN"))); // exact comparison here
    EXPECT_EQ(e.CurrentLangID(), QString());
    EXPECT_TRUE(e.SetLangID(QStringLiteral("&en")));
    EXPECT_EQ(e.CurrentLangID(), QStringLiteral("en"));
    EXPECT_FALSE(e.SetLangID(QStringLiteral("de")));
    EXPECT_EQ(e.CurrentLangID(), QStringLiteral("en")); // unchanged after a failure

    EXPECT_EQ(e.GetLangIDbyCODE(QStringLiteral("0409")), QStringLiteral("en")); // not zh's "04091"
    EXPECT_EQ(e.GetLangIDbyCODE(QStringLiteral("0809")), QStringLiteral("en"));
    EXPECT_EQ(e.GetLangIDbyCODE(QStringLiteral("0804")), QStringLiteral("zh"));
    EXPECT_EQ(e.GetLangIDbyCODE(QStringLiteral("0407")), QString()); // disabled
    EXPECT_EQ(e.GetLangIDbyCODE(QStringLiteral("040C")), QString()); // case-sensitive
    EXPECT_EQ(e.GetLangIDbyCODE(QStringLiteral("09,0")), QString());

    QStringList list{QStringLiteral("old")};
    e.GetLangIDs(&list);
    EXPECT_EQ(list, QStringList({"ru", "en", "zh"}));
    e.GetLangIDs(nullptr);
}

TEST(PrlTranslate, InitDictionaryErrors)
{
    const QString root = QStringLiteral("Parlon_translation_toolkit_dictionary_file");
    const struct {
        const char *name;
        QByteArray xml;
        QString error; // "%1" is the path
        QStringList langs;
        QStringList numbers;
    } cases[] = {
        {"wrong root", "<Dictionary><Languages><en IsEnabled=\"1\"/></Languages></Dictionary>",
         QStringLiteral("Unknown file of the dictionary(1): %1"), {}, {}},
        {"no Languages", "<" + root.toUtf8() + "><Item N=\"1\"/></" + root.toUtf8() + ">",
         QStringLiteral("Unknown file of the dictionary(2): %1"), {}, {}},
        {"empty Languages", "<" + root.toUtf8() + "><Languages>\n  </Languages></" + root.toUtf8() + ">",
         QStringLiteral("Unknown file of the dictionary(2): %1"), {}, {}},
        // The position counts every child of the root: Languages, the
        // comment, the first item.
        {"item without N",
         "<" + root.toUtf8() + "><Languages><en IsEnabled=\"1\"/></Languages><!-- c -->"
             "<Item N=\"1\"><en Message=\"One\"/></Item><Item><en Message=\"?\"/></Item><Item N=\"3\"/></"
             + root.toUtf8() + ">",
         QStringLiteral("The number \"3\" not found in dictionary!"), {"en"}, {"1"}},
        {"broken XML", "<" + root.toUtf8() + "><Languages><en IsEnabled=\"1\"></Languages>",
         QStringLiteral("Error at reading the dictionary. "), {}, {}},
        {"empty file", "", QStringLiteral("Error at reading the dictionary. "), {}, {}},
    };
    for (const auto &c : cases) {
        Engine f(c.xml);
        EXPECT_TRUE(f.error.startsWith(c.error.arg(f.path))) << c.name << ": " << f.error.toStdString();
        EXPECT_EQ(langs(*f.engine), c.langs) << c.name;
        EXPECT_EQ(f.engine->DictNumbers(), c.numbers) << c.name;
    }

    // What was read before the item without a number stays usable.
    Engine partial(cases[3].xml);
    partial.engine->SetLangID(QStringLiteral("en"));
    EXPECT_EQ(partial.engine->Translate(QStringLiteral("[1]x"), QString()), QStringLiteral("One"));

    TestDir dir;
    TPrlTranslate missing;
    const QString path = dir.file(QStringLiteral("none.lng"));
    EXPECT_EQ(missing.InitDictionary(path), QStringLiteral("Dictionary not found: ") + path);
    // The file is read once per engine, even when the first call failed.
    dir.write(QStringLiteral("none.lng"), kThreeLanguages);
    EXPECT_EQ(missing.InitDictionary(path), QString());
    EXPECT_TRUE(langs(missing).isEmpty());
}

// A file nested deep (made here, 28 MB) is refused with the reader's error
// at the first level too deep, without a stack or memory to match its depth.
TEST(PrlTranslate, DeepNestingIsRefused)
{
    const QByteArray root = "Parlon_translation_toolkit_dictionary_file";
    const QByteArray head = "<" + root + "><Languages><en IsEnabled=\"1\"/></Languages><Item N=\"1\"><en Message=\"One\"/>";
    const QByteArray tail = "</Item></" + root + ">";
    auto file = [&](int extraLevels) {
        QByteArray xml = head;
        xml.reserve(head.size() + extraLevels * 7 + tail.size());
        for (int i = 0; i < extraLevels; ++i)
            xml += "<x>";
        for (int i = 0; i < extraLevels; ++i)
            xml += "</x>";
        return xml + tail;
    };
    // root, Item and 62 levels below: 64, the most a file may nest
    Engine deepest(file(62));
    EXPECT_EQ(deepest.error, QString());
    deepest.engine->SetLangID(QStringLiteral("en"));
    EXPECT_EQ(deepest.engine->Translate(QStringLiteral("[1]x"), QString()), QStringLiteral("One"));

    Engine tooDeep(file(63));
    EXPECT_TRUE(tooDeep.error.startsWith(
        QStringLiteral("Error at reading the dictionary. Elements nested deeper than 64 levels (line 1, column ")))
        << tooDeep.error.toStdString();
    EXPECT_TRUE(langs(*tooDeep.engine).isEmpty());

    // 28 MB, under the size limit: refused at the first level too deep
    Engine hostile(file(4000000));
    EXPECT_TRUE(hostile.error.contains(QStringLiteral("nested deeper than 64 levels"))) << hostile.error.toStdString();
}

// The peak of the resident memory since the last reset, in bytes above the
// resident memory at the reset.
class PeakMemory {
public:
    PeakMemory()
    {
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        if (clear.open(QIODevice::WriteOnly))
            clear.write("5"); // resets the peak to the current size
        start_ = statusBytes("VmRSS:");
    }
    qint64 growth() const { return statusBytes("VmHWM:") - start_; }

private:
    static qint64 statusBytes(const char *field)
    {
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly))
            return 0;
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith(field))
                return line.mid(qstrlen(field)).trimmed().split(' ').first().toLongLong() * 1024;
        return 0;
    }
    qint64 start_ = 0;
};

// Files of many small elements are read in memory near their size, and a
// file beyond the limits of size or element count is refused at once with
// the reading error.
TEST(PrlTranslate, LargeFilesAreReadInBoundedMemoryOrRefused)
{
    const QByteArray root = "Parlon_translation_toolkit_dictionary_file";
    auto flat = [&](int emptyElements) {
        QByteArray xml = "<" + root + "><Languages><en IsEnabled=\"1\"/></Languages><Item N=\"1\"><en Message=\"One\"/></Item>";
        xml.reserve(xml.size() + emptyElements * 4 + 64);
        for (int i = 0; i < emptyElements; ++i)
            xml += "<a/>";
        return xml + "</" + root + ">";
    };
    // The old tree took gigabytes for these files. The address sanitizer
    // keeps up to 256 MB of freed blocks in its quarantine, with their shadow
    // and red zones: its builds are allowed 384 MB more.
    constexpr qint64 kBound = (64 << 20) + (VARNOK_ASAN ? qint64(384) << 20 : 0);

    {
        TestDir dir;
        const QString path = dir.write(QStringLiteral("qk.lng"), flat(450000)); // 1.8 MB, under the element limit
        TPrlTranslate engine;
        const PeakMemory peak;
        ASSERT_EQ(engine.InitDictionary(path), QString());
        EXPECT_LT(peak.growth(), kBound);
        engine.SetLangID(QStringLiteral("en"));
        EXPECT_EQ(engine.Translate(QStringLiteral("[1]x"), QString()), QStringLiteral("One"));
    }
    {
        TestDir dir;
        const QString path = dir.write(QStringLiteral("qk.lng"), flat(1000000)); // 4 MB
        TPrlTranslate engine;
        const PeakMemory peak;
        const QString error = engine.InitDictionary(path);
        EXPECT_LT(peak.growth(), kBound);
        EXPECT_TRUE(error.startsWith(QStringLiteral("Error at reading the dictionary. More than 500000 elements (line 1")))
            << error.toStdString();
        EXPECT_TRUE(langs(engine).isEmpty());
    }
    {
        TestDir dir;
        const QString path = dir.write(QStringLiteral("qk.lng"), flat(0));
        QFile grown(path);
        ASSERT_TRUE(grown.resize((32 << 20) + 1)); // a hole: nothing of it is read
        TPrlTranslate engine;
        EXPECT_EQ(engine.InitDictionary(path),
                  QStringLiteral("Error at reading the dictionary. The file is larger than 33554432 bytes"));
    }
}

// An element with more attributes than the bound is refused with the
// reader's error where it starts: a file of one element with millions of
// attributes, within the size limit, is read in a pass and little memory
// (the reader's check of repeated names would take hours).
TEST(PrlTranslate, ElementsWithManyAttributesAreRefusedWhereTheyStart)
{
    const QByteArray root = "Parlon_translation_toolkit_dictionary_file";
    auto file = [&](int attributes, const QByteArray &element) {
        QByteArray xml = "<" + root + "><Languages><en IsEnabled=\"1\"/></Languages>\n<Item N=\"1\"><en Message=\"a=b\"/></Item>\n<"
                         + element;
        xml.reserve(xml.size() + qsizetype(attributes) * 12 + 64);
        for (int i = 0; i < attributes; ++i)
            xml += " a" + QByteArray::number(i) + "=\"\"";
        return xml + "/></" + root + ">";
    };
    {
        Engine most(file(31, "Item N=\"2\"")); // with N: 32
        EXPECT_EQ(most.error, QString());
        most.engine->SetLangID(QStringLiteral("en"));
        EXPECT_EQ(most.engine->Translate(QStringLiteral("[1]x"), QString()), QStringLiteral("a=b"));
    }
    constexpr qint64 kBound = (64 << 20) + (VARNOK_ASAN ? qint64(384) << 20 : 0);
    for (const QByteArray &element : {QByteArray("Item"), QByteArray("!DOCTYPE x [<!ENTITY e \"<a"), QByteArray("x")}) {
        SCOPED_TRACE(element.constData());
        const QByteArray xml = file(element == "x" ? 33 : 2500000, element);
        ASSERT_LT(xml.size(), 32 << 20);
        TestDir dir;
        const QString path = dir.write(QStringLiteral("qk.lng"), xml);
        TPrlTranslate engine;
        const PeakMemory peak;
        const QString error = engine.InitDictionary(path);
        EXPECT_LT(peak.growth(), kBound);
        EXPECT_EQ(error.left(error.indexOf(QLatin1String(", column "))),
                  QStringLiteral("Error at reading the dictionary. More than 32 attributes in one element (line 3"));
        EXPECT_TRUE(langs(engine).isEmpty());
    }
}

TEST(PrlTranslate, ProgramLanguageFileInRussianAndEnglish)
{
    TPrlTranslate e;
    ASSERT_EQ(e.InitDictionary(ProgramDir() + QStringLiteral("/qk.lng")), QString());
    EXPECT_EQ(langs(e), QStringList({"ru", "en"}));
    EXPECT_EQ(e.GetLangIDbyCODE(QStringLiteral("0419")), QStringLiteral("ru"));
    EXPECT_EQ(e.GetLangIDbyCODE(QStringLiteral("0809")), QStringLiteral("en"));

    ASSERT_TRUE(e.SetLangID(QStringLiteral("en")));
    TranslateCommonStrings();
    EXPECT_EQ(File_st, QStringLiteral("File"));
    EXPECT_EQ(FilesUpper_st, QStringLiteral("Files"));
    EXPECT_EQ(None_st, QStringLiteral("< none >"));
    EXPECT_EQ(Running_st, QStringLiteral("Running ..."));
    EXPECT_EQ(HintErrors_st, QStringLiteral("There are errors.\r\nSee the task's run log for details."));
    EXPECT_EQ(WeekDays_st[0], QStringLiteral("Monday"));
    EXPECT_EQ(WeekDays_st[6], QStringLiteral("Sunday"));
    EXPECT_EQ(FieldNotFilled_st, QStringLiteral("The field \"%s\" is not filled in."));

    ASSERT_TRUE(e.SetLangID(QStringLiteral("ru")));
    TranslateCommonStrings();
    EXPECT_EQ(File_st, QStringLiteral("Файл"));
    EXPECT_EQ(FilesUpper_st, QStringLiteral("Файлов"));
    EXPECT_EQ(MB_st, QStringLiteral("Mб"));
    EXPECT_EQ(HintNothingCreated_st,
              QStringLiteral("Ошибок нет, но и резервная копия не была создана.\r\nСм. подробнее в журнале "
                             "выполнения задания."));
}
