// Every numbered message literal "[n]..." in the sources has its entry in
// lang/qk.lng, in Russian and in English, with the same placeholders.
#include "foundation/i18n/PrlTranslate.h"

#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QXmlStreamReader>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// Checks the language file in three ways: by looking up the numbers found in the sources through
// the engine, by testing the list of numbers the engine has loaded, and by reading the XML itself.
// Each test gathers its faults in a list that is checked at the end, so one run names them all. A
// Literal is one hit in a source line; its number stays text, so "007" and "7" remain different.
struct Literal {
    QString number;
    QString place; // file:line
};

// Searches the text line by line without parsing C++, so a literal inside a comment counts too. A
// number used in several places gives an entry for each.
QList<Literal> sourceLiterals()
{
    const QString root = QStringLiteral(VARNOK_SOURCE_DIR);
    // The quote must stand right before the bracket: "[12]abc" gives 12, while "x[12]" and "[%1]"
    // give nothing.
    static const QRegularExpression literal(QStringLiteral("\"\\[([0-9]+)\\]"));
    QList<Literal> found;
    QDirIterator it(root + QStringLiteral("/src"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
        for (int i = 0; i < lines.size(); ++i) {
            auto m = literal.globalMatch(lines.at(i));
            // root.size() + 1 drops the root and its slash from the path; i + 1 turns the index
            // from 0 into a line number.
            while (m.hasNext())
                found.append({m.next().captured(1), f.fileName().mid(root.size() + 1) + QLatin1Char(':')
                                                        + QString::number(i + 1)});
        }
    }
    return found;
}

// Lists the placeholders in the order of the text and as written, so callers that compare two
// lists also compare order, width and precision: "%s of %d" differs from "%d of %s", and "%d" from
// "%2.2d".
QStringList placeholders(const QString &message)
{
    static const QRegularExpression ph(QStringLiteral("%(?:[0-9]+:)?-?(?:[0-9]+|\\*)?(?:\\.(?:[0-9]+|\\*))?[dusxfegn]"));
    QStringList list;
    auto m = ph.globalMatch(message);
    while (m.hasNext())
        list << m.next().captured(0);
    return list;
}

} // namespace

TEST(LanguageFile, EveryNumberedLiteralHasItsMessages)
{
    TPrlTranslate engine;
    ASSERT_EQ(engine.InitDictionary(QStringLiteral(VARNOK_SOURCE_DIR "/lang/qk.lng")), QString());

    const QList<Literal> literals = sourceLiterals();
    // With no literals found the loop below would check nothing and the test would pass.
    ASSERT_FALSE(literals.isEmpty());
    QStringList faults;
    for (const Literal &l : literals) {
        const QString probe = QLatin1Char('[') + l.number + QLatin1Char(']');
        const QString ru = engine.Translate(probe, QStringLiteral("ru"));
        const QString en = engine.Translate(probe, QStringLiteral("en"));
        // Translate gives an unknown number back unchanged, and the probe has no text after the
        // bracket, so equality means there is no such item. An item without a message in the
        // language gives an empty string instead.
        if (ru == probe)
            faults << l.place + QStringLiteral(": no item ") + l.number;
        else if (ru.isEmpty() || en.isEmpty())
            faults << l.place + QStringLiteral(": item ") + l.number + QStringLiteral(" lacks a message");
        else if (placeholders(ru) != placeholders(en))
            faults << l.place + QStringLiteral(": item ") + l.number + QStringLiteral(" has other placeholders in English");
    }
    // The same number twice in one source line gives the same fault text twice.
    faults.removeDuplicates();
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
}

TEST(LanguageFile, NumbersAreUniqueAndPlain)
{
    TPrlTranslate engine;
    ASSERT_EQ(engine.InitDictionary(QStringLiteral(VARNOK_SOURCE_DIR "/lang/qk.lng")), QString());
    QStringList seen, faults;
    for (const QString &n : engine.DictNumbers()) {
        // A number must survive the way through int: "007" becomes 7 and then "7", which differs.
        // Translate never finds an item written as "007".
        if (QString::number(n.toInt()) != n)
            faults << n + QStringLiteral(" is no plain number");
        // The first item of a number wins in Translate, so the messages of a second one would
        // never be shown.
        if (seen.contains(n))
            faults << n + QStringLiteral(" appears twice");
        seen << n;
    }
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
}

// The engine keeps the last text of a language in an item, so a second pair
// in one item silently replaces the first; a text cut short with ".." in one
// language reads as a fault next to the whole text of the other.
TEST(LanguageFile, EachItemHoldsOneWholeTextPerLanguage)
{
    QFile file(QStringLiteral(VARNOK_SOURCE_DIR "/lang/qk.lng"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    QStringList faults;
    // Also tells whether the reader is inside an item: it is empty between items, which keeps
    // elements such as those under Languages out of texts.
    QString number;
    QMap<QString, QStringList> texts; // language -> its texts in the current item
    const auto checkItem = [&] {
        for (const char *lang : {"ru", "en"})
            if (texts.value(QLatin1String(lang)).size() != 1)
                faults << QStringLiteral("item %1: %2 texts in %3")
                              .arg(number)
                              .arg(texts.value(QLatin1String(lang)).size())
                              .arg(QLatin1String(lang));
        // value(0) gives an empty string for a missing text, so an item without one of the
        // languages can still be compared.
        const QString ru = texts.value(QStringLiteral("ru")).value(0);
        const QString en = texts.value(QStringLiteral("en")).value(0);
        if (placeholders(ru) != placeholders(en))
            faults << QStringLiteral("item %1: other placeholders in the two languages").arg(number);
        // A text ending in "..." counts as cut as well, which is accepted when both languages end
        // so. Dots between spaces inside a text are a fault in either language.
        const auto cut = [](const QString &t) { return t.trimmed().endsWith(QLatin1String("..")); };
        const auto gap = [](const QString &t) { return t.trimmed().contains(QLatin1String(" ... ")); };
        if (cut(ru) != cut(en) || gap(ru) || gap(en))
            faults << QStringLiteral("item %1: a text cut short: \"%2\" / \"%3\"").arg(number, ru, en);
    };
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("Item")) {
            number = xml.attributes().value(QLatin1String("N")).toString();
            texts.clear();
        } else if (xml.isStartElement() && !number.isEmpty()) {
            texts[xml.name().toString()] << xml.attributes().value(QLatin1String("Message")).toString();
        } else if (xml.isEndElement() && xml.name() == QLatin1String("Item")) {
            // An Item without N comes here too: its children were not collected, so it is reported
            // with 0 texts for both languages.
            checkItem();
            number.clear();
        }
    }
    // atEnd() is also true after a parse error, so without this check a broken file would pass
    // with only its first part examined.
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
}
