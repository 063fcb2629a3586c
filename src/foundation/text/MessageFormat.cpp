/*
 * Expands message placeholders in one pass from left to right. FormatList copies plain text,
 * parses the options of each placeholder and pads what formatValue returns for the argument. One
 * running argument position is shared by values and "*" options, and an explicit index resets it.
 * Number texts are first made with "." as the decimal point, then withSeparators puts in the
 * user's separators.
 */
#include "foundation/text/MessageFormat.h"
#include "foundation/text/SizeText.h"

namespace {

bool isInteger(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: return true;
    default: return false;
    }
}

bool isNumber(const QVariant &v) { return isInteger(v) || v.typeId() == QMetaType::Double; }

QString withSeparators(QString text, bool group)
{
    const TFormatSettings &fs = UserFormatSettings();
    qsizetype dot = text.indexOf(QLatin1Char('.'));
    // Replaced before any grouping, while the index found above still fits the text.
    if (dot >= 0)
        text[dot] = fs.DecimalSeparator;
    if (group) {
        const qsizetype intEnd = dot >= 0 ? dot : text.size();
        const qsizetype intStart = text.startsWith(QLatin1Char('-')) ? 1 : 0;
        // Works from right to left so that the positions still to come stay valid: "1234567" gets
        // separators at 4, then at 1. Stopping above intStart keeps one from landing directly
        // behind the sign or at the front, as in "-123".
        for (qsizetype i = intEnd - 3; i > intStart; i -= 3)
            text.insert(i, fs.ThousandSeparator);
    }
    return text;
}

// "1.23450000000000E+03" -> "1.23450000000000E+003", as the exponent is written.
QString threeDigitExponent(QString text)
{
    const qsizetype e = text.indexOf(QLatin1Char('E'));
    if (e >= 0 && e + 2 < text.size()) {
        // The digits start behind "E" and its sign, hence e + 2.
        const qsizetype digits = text.size() - (e + 2);
        if (digits < 3)
            text.insert(e + 2, QString(3 - digits, QLatin1Char('0')));
    }
    return text;
}

QString zeroPad(const QString &digits, int precision)
{
    return digits.size() < precision ? QString(precision - digits.size(), QLatin1Char('0')) + digits : digits;
}

// One value by its type letter; false when the argument cannot be read so.
QString formatValue(QChar type, const QVariant &v, int precision)
{
    if (type == QLatin1Char('s')) {
        const QString s = v.toString();
        return precision >= 0 ? s.left(precision) : s;
    }
    if (type == QLatin1Char('d') || type == QLatin1Char('u') || type == QLatin1Char('x')) {
        if (!isInteger(v))
            return v.toString();
        if (type == QLatin1Char('x'))
            return zeroPad(QString::number(v.toULongLong(), 16).toUpper(), precision);
        if (type == QLatin1Char('u'))
            return zeroPad(QString::number(v.toULongLong()), precision);
        const qint64 n = v.toLongLong();
        // Negated as unsigned because the lowest 64-bit value has no positive counterpart. The
        // sign is added after the padding, so -5 with precision 3 gives "-005".
        const QString digits = zeroPad(QString::number(n < 0 ? -quint64(n) : quint64(n)), precision);
        return n < 0 ? QLatin1Char('-') + digits : digits;
    }
    if (!isNumber(v))
        return v.toString();
    const double d = v.toDouble();
    if (type == QLatin1Char('f'))
        return withSeparators(QString::number(d, 'f', precision >= 0 ? precision : 2), false);
    if (type == QLatin1Char('n'))
        return withSeparators(QString::number(d, 'f', precision >= 0 ? precision : 2), true);
    // Here the precision counts significant digits, but QString::number counts those behind the
    // point, hence the minus one. Without a precision, 1234.5 gives "1.23450000000000E+003".
    if (type == QLatin1Char('e'))
        return withSeparators(threeDigitExponent(QString::number(d, 'E', (precision > 0 ? precision : 15) - 1)), false);
    return withSeparators(QString::number(d, 'G', precision > 0 ? precision : 15), false); // g
}

bool readNumber(const QString &p, qsizetype &i, int &value)
{
    const qsizetype start = i;
    // At most six digits are taken, so the conversion cannot overflow. Without a digit, neither i
    // nor value changes, and callers keep their defaults.
    while (i < p.size() && p.at(i).isDigit() && i - start < 6)
        ++i;
    if (i == start)
        return false;
    value = p.mid(start, i - start).toInt();
    return true;
}

} // namespace

QString FormatList(const QString &pattern, const QVariantList &args)
{
    static const QString types = QStringLiteral("duxsfegn");
    QString out;
    out.reserve(pattern.size() + 16 * args.size());
    qsizetype next = 0; // the next argument
    qsizetype i = 0;
    while (i < pattern.size()) {
        const QChar c = pattern.at(i);
        if (c != QLatin1Char('%')) {
            out += c;
            ++i;
            continue;
        }
        const qsizetype start = i++;
        if (i < pattern.size() && pattern.at(i) == QLatin1Char('%')) {
            out += QLatin1Char('%');
            ++i;
            continue;
        }
        bool ok = true;
        // Takes a width or precision from the arguments. A missing or non-integer one only clears
        // ok, so that parsing still reaches the type letter and the whole placeholder can be
        // copied as written.
        auto star = [&](int &value) {
            ++i;
            if (next < args.size() && isInteger(args.at(next)))
                value = args.at(next++).toInt();
            else
                ok = false;
        };
        // [index ":"]
        qsizetype probe = i;
        int index = -1;
        // Leading digits may be an index or a width, and only the ":" tells which, so i moves only
        // once it is found. The index counts from 0, and later placeholders go on from it: "%1:s
        // %s" takes arguments 1 and 2.
        if (readNumber(pattern, probe, index) && probe < pattern.size() && pattern.at(probe) == QLatin1Char(':')) {
            next = index;
            i = probe + 1;
        }
        bool left = false;
        if (i < pattern.size() && pattern.at(i) == QLatin1Char('-')) {
            left = true;
            ++i;
        }
        int width = 0;
        if (i < pattern.size() && pattern.at(i) == QLatin1Char('*'))
            star(width);
        else
            readNumber(pattern, i, width);
        // -1 stands for no precision, which differs from 0: "%s" gives the whole text, "%.0s" none
        // of it. A "." without digits means 0.
        int precision = -1;
        if (i < pattern.size() && pattern.at(i) == QLatin1Char('.')) {
            ++i;
            precision = 0;
            if (i < pattern.size() && pattern.at(i) == QLatin1Char('*'))
                star(precision);
            else
                readNumber(pattern, i, precision);
        }
        const QChar type = i < pattern.size() ? pattern.at(i).toLower() : QChar();
        if (type.isNull() || !types.contains(type)) {
            // Not a placeholder: the text stays as it is.
            out += pattern.mid(start, i - start);
            // The character at i is not consumed and is read again as ordinary text. In "50% %s"
            // the first "%" and the blank are copied, and "%s" still gets its argument.
            continue;
        }
        ++i;
        if (!ok || next >= args.size()) {
            out += pattern.mid(start, i - start);
            continue;
        }
        const QString value = formatValue(type, args.at(next++), precision);
        // The width is a minimum: a longer value is not cut, and a negative width from "*" adds
        // nothing.
        const QString pad(qMax(0, width - int(value.size())), QLatin1Char(' '));
        out += left ? value + pad : pad + value;
    }
    return out;
}
