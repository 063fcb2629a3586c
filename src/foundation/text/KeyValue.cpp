#include "foundation/text/KeyValue.h"
#include "foundation/text/ErrorContext.h"

namespace {
// Lower case character by character, so that positions stay those of the given text.
QString lowerSameLength(const QString &s)
{
    QString out(s.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < s.size(); ++i)
        out[i] = s.at(i).toLower();
    return out;
}
} // namespace

QString GetVal(const QString &text, const QString &key, QChar separator)
{
    try {
        const QString lowerText = lowerSameLength(text);
        const QString needle = lowerSameLength(key) + QLatin1Char('=');
        // After a rejected occurrence the search goes on behind the next
        // separator, or right behind the occurrence's "=" when none follows;
        // an occurrence at that point counts as the start of the text. The
        // start moves instead of the text being cut: the same result in one pass.
        qsizetype from = 0;
        while (true) {
            const qsizetype at = lowerText.indexOf(needle, from);
            if (at < 0)
                return {};
            const QChar before = at > 0 ? lowerText.at(at - 1) : QChar();
            if (at == 0 || at == from || before == separator || before == QLatin1Char(':') || before == QLatin1Char(' ')) {
                const qsizetype start = at + needle.size();
                const qsizetype end = text.indexOf(separator, start);
                return text.mid(start, end < 0 ? -1 : end - start);
            }
            const qsizetype afterKey = at + needle.size();
            const qsizetype sep = lowerText.indexOf(separator, afterKey);
            from = sep < 0 ? afterKey : sep + 1;
        }
    } catch (...) {
        SetHiddenText(QStringLiteral("getVal: st=") + text + QStringLiteral(", param_st=") + key
                      + QStringLiteral(", sep=") + separator);
        throw;
    }
}

QString getValWhole(const QString &line, const QString &key)
{
    try {
        const QString needle = lowerSameLength(key) + QLatin1Char('=');
        const qsizetype at = lowerSameLength(line).indexOf(needle);
        return at < 0 ? QString() : line.mid(at + needle.size());
    } catch (...) {
        SetHiddenText(QStringLiteral("getValWhole: st=") + line + QStringLiteral(", param_st=") + key);
        throw;
    }
}

bool IsValExists(const QString &text, const QString &key) { return !GetVal(text, key).isEmpty(); }
