/*
 * Adds, reads and removes a version mark placed between a file name's stem and its extension.
 * Reading depends on the ")." pair, so a marked name without an extension, such as "a (v007)", is
 * not recognised.
 */
#include "foundation/VersionedNames.h"

#include "foundation/DateUtils.h"
#include "foundation/PathText.h"

namespace {

const QString kOpen = QStringLiteral(" (v");
const QString kClose = QStringLiteral(").");

QString withVersion(const QString &name, const QString &version)
{
    const QString stem = DeleteExt(name);
    return stem + kOpen + version + QLatin1Char(')') + name.mid(stem.size());
}

} // namespace

QString AddFileName_VerNum(const QString &name, qint16 n)
{
    // Padding takes the last three characters of "00" plus the number: 7 gives "007", 42 gives
    // "042".
    const QString digits = n > 999 ? QString::number(n) : (QStringLiteral("00") + QString::number(n)).right(3);
    return withVersion(name, digits);
}

QString AddFileName_ModifDate(const QString &name, const QString &templ, TDateTime dt)
{
    return withVersion(name, GetFnByDT(templ, dt));
}

int ExtractFileName_VerNum(const QString &name)
{
    const qsizetype close = name.indexOf(kClose);
    if (!name.contains(kOpen) || close < 0)
        return 0;
    // The nearest "v" before the bracket starts the number: in "a (v007).txt" the "v" is at 3 and
    // the bracket at 7, so "007" gives 7. A date fails toInt and gives 0.
    const qsizetype v = close > 0 ? name.lastIndexOf(QLatin1Char('v'), close - 1) : -1;
    bool ok = false;
    const int n = name.mid(v + 1, close - v - 1).toInt(&ok);
    return ok ? n : 0;
}

QString DeleteFileName_Version(const QString &name)
{
    const qsizetype open = name.indexOf(kOpen);
    const qsizetype close = name.indexOf(kClose);
    // The cut keeps the dot, which belongs to the extension.
    return open >= 0 && close > open ? name.left(open) + name.mid(close + 1) : name;
}

bool IsFileName_Versioned(const QString &name)
{
    const qsizetype open = name.indexOf(kOpen);
    const qsizetype close = name.indexOf(kClose);
    auto digit = [&](qsizetype i) { return i < name.size() && name.at(i) >= u'0' && name.at(i) <= u'9'; };
    // Two digits after the "v" are enough, so marks made from a date starting with digits count
    // too.
    return open >= 0 && close >= open && digit(open + 3) && digit(open + 4);
}
