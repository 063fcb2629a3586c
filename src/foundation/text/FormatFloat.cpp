/*
 * Formats a number by a pattern with up to three sections. FormatFloat cuts the pattern with
 * splitSections, picks a section by sign, lets shapeOf count its placeholders, has roundDecimal
 * produce that many decimals as text, and applySection lays the digits into the section. Rounding
 * comes before the test for zero, so a value that rounds to nothing is treated as zero. Three
 * passes read quotes on their own and have to agree on what is literal text.
 */
#include "foundation/text/FormatFloat.h"

#include <QStringList>
#include <cmath>
#include <charconv>
#include <vector>

namespace {

// Quotes stay in the sections because shapeOf and applySection need them again. A ";" inside
// quotes does not split: 0;'a;b' gives two sections.
QStringList splitSections(const QString &pattern)
{
    QStringList sections;
    QString current;
    QChar quote;
    for (QChar c : pattern) {
        if (!quote.isNull()) {
            // Only the same kind of quote closes the text, so an apostrophe may stand inside
            // double quotes.
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
        } else if (c == QLatin1Char(';')) {
            sections << current;
            current.clear();
            continue;
        }
        current += c;
    }
    // Added even when empty, so the list has at least one entry and sections.at(0) exists.
    sections << current;
    return sections;
}

// What one section asks for.
struct SectionShape {
    int intPlaces = 0;     // digit placeholders before the decimal point
    int fracPlaces = 0;    // ... after it
    int minInt = 0;        // integer digits always shown (from the first "0")
    int minFrac = 0;       // decimals always shown (up to the last "0")
    bool grouped = false;
    bool hasPoint = false;
};

// For "#,##0.0#" this gives intPlaces 4, minInt 1, fracPlaces 2, minFrac 1 and grouped set. Quoted
// characters are not counted.
SectionShape shapeOf(const QString &section)
{
    SectionShape s;
    int firstZero = -1;
    QChar quote;
    for (QChar c : section) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        switch (c.unicode()) {
        case '\'':
        case '"': quote = c; break;
        case '0':
        case '#':
            if (s.hasPoint) {
                ++s.fracPlaces;
                if (c == QLatin1Char('0'))
                    s.minFrac = s.fracPlaces;
            } else {
                if (c == QLatin1Char('0') && firstZero < 0)
                    firstZero = s.intPlaces;
                ++s.intPlaces;
            }
            break;
        case '.': s.hasPoint = true; break;
        case ',': s.grouped = true; break;
        default: break;
        }
    }
    // Places from the first "0" up to the point are all mandatory, even if written as "#": "0##"
    // gives 3.
    s.minInt = firstZero < 0 ? 0 : s.intPlaces - firstZero;
    return s;
}

struct Digits {
    QString intPart;  // without leading zeros ("" for zero)
    QString fracPart; // exactly the requested decimals
    // True for an empty integer part too: 0.001 at two decimals is "" and "00", which counts as
    // zero.
    bool isZero() const
    {
        for (QChar c : intPart + fracPart)
            if (c != QLatin1Char('0'))
                return false;
        return true;
    }
};

// |value| rounded to decimals places, halves away from zero. The exact
// binary value is written out far enough that a true half shows as "5000..."
Digits roundDecimal(double value, int decimals)
{
    const double a = std::fabs(value);
    const int precision = decimals + 40;
    // The largest double has 309 integer digits, so 330 leaves room for them and the point beside
    // the decimals.
    std::vector<char> buf(size_t(330 + precision));
    const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), a, std::chars_format::fixed, precision);
    const QString text = QString::fromLatin1(buf.data(), res.ptr - buf.data());
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    QString digits = text.left(point) + text.mid(point + 1, decimals);
    // The first dropped digit decides. 0.125 at two decimals reads "0.125000..." and becomes 0.13;
    // 1.005 is stored slightly below its written value, reads "1.00499..." and stays 1.00.
    if (text.at(point + 1 + decimals) >= QLatin1Char('5')) {
        qsizetype i = digits.size() - 1;
        // Carries over trailing nines: 9.96 at one decimal has digits "99", which turn to "00" and
        // get a 1 in front, giving "10" and "0".
        for (; i >= 0 && digits.at(i) == QLatin1Char('9'); --i)
            digits[i] = QLatin1Char('0');
        if (i < 0)
            digits.prepend(QLatin1Char('1'));
        else
            digits[i] = QChar(digits.at(i).unicode() + 1);
    }
    Digits d;
    // Split from the right, because a carry may have added a digit on the left.
    d.intPart = digits.left(digits.size() - decimals);
    d.fracPart = digits.right(decimals);
    qsizetype lead = 0;
    while (lead < d.intPart.size() && d.intPart.at(lead) == QLatin1Char('0'))
        ++lead;
    d.intPart.remove(0, lead);
    return d;
}

QString applySection(const QString &section, const SectionShape &shape, const Digits &rounded,
                     const TFormatSettings &fs)
{
    QString intDigits = rounded.intPart;
    while (intDigits.size() < shape.minInt)
        intDigits.prepend(QLatin1Char('0'));
    QString fracDigits = rounded.fracPart;
    // Drops optional zeros only: 1.5 under "0.0#" has decimals "50" and keeps "5"; 1 keeps "0".
    while (fracDigits.size() > shape.minFrac && fracDigits.endsWith(QLatin1Char('0')))
        fracDigits.chop(1);

    const int count = int(intDigits.size());
    const int offset = count - shape.intPlaces; // digits beyond the placeholders
    QString out;
    auto emitInt = [&](int j) {
        out += intDigits.at(j);
        // Separators are placed by the distance from the last integer digit, not by where the
        // comma stands in the pattern.
        if (shape.grouped && j < count - 1 && (count - 1 - j) % 3 == 0)
            out += fs.ThousandSeparator;
    };
    auto emitAllInt = [&]() {
        for (int j = 0; j < count; ++j)
            emitInt(j);
    };

    int intPlace = 0, fracPlace = 0;
    bool pointSeen = false;
    QChar quote;
    for (QChar c : section) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                out += c;
            continue;
        }
        switch (c.unicode()) {
        case '\'':
        case '"': quote = c; break;
        case ',': break;
        case '0':
        case '#':
            if (!pointSeen) {
                const int j = intPlace + offset;
                // 1234567 under "#,##0" has 7 digits for 4 places, so offset is 3: the first
                // placeholder writes digits 0 to 2 and then its own, giving 1,234,567 when the
                // separator is a comma. With too few digits j is negative and the placeholder
                // writes nothing.
                if (intPlace == 0)
                    for (int k = 0; k < j && k < count; ++k)
                        emitInt(k);
                if (j >= 0 && j < count)
                    emitInt(j);
                ++intPlace;
            } else {
                if (fracPlace < fracDigits.size())
                    out += fracDigits.at(fracPlace);
                ++fracPlace;
            }
            break;
        case '.':
            if (!pointSeen) {
                pointSeen = true;
                // A pattern such as ".00" has no integer placeholder, so the integer digits go out
                // here: 12.5 gives 12.50.
                if (shape.intPlaces == 0)
                    emitAllInt();
                // With no decimals left the separator goes too: 2 under "0.##" gives "2".
                if (!fracDigits.isEmpty())
                    out += fs.DecimalSeparator;
                break;
            }
            out += c;
            break;
        default: out += c;
        }
    }
    return out;
}

} // namespace

QString FormatFloat(const QString &pattern, double value, const TFormatSettings &fs)
{
    if (pattern.isEmpty() || !std::isfinite(value)) {
        QString s = QString::number(value, 'g', 15);
        s.replace(QLatin1Char('.'), fs.DecimalSeparator);
        return s;
    }
    const QStringList sections = splitSections(pattern);
    const bool negative = value < 0;
    // A negative section has to show the sign itself: -5 under "0;(0)" gives (5). If that section
    // is missing or empty, the first one is used with a minus in front.
    const bool ownNegative = negative && sections.size() > 1 && !sections.at(1).isEmpty();
    QString section = ownNegative ? sections.at(1) : sections.at(0);
    SectionShape shape = shapeOf(section);
    Digits rounded = roundDecimal(value, shape.fracPlaces);
    // -0.001 under "0.00" ends here and shows 0.00 without a minus.
    if (rounded.isZero()) {
        if (sections.size() > 2 && !sections.at(2).isEmpty()) {
            section = sections.at(2);
            shape = shapeOf(section);
            // Done again because the zero section may ask for a different number of decimals.
            rounded = roundDecimal(0, shape.fracPlaces);
        }
        return applySection(section, shape, rounded, fs);
    }
    const QString text = applySection(section, shape, rounded, fs);
    return negative && !ownNegative ? QLatin1Char('-') + text : text;
}
