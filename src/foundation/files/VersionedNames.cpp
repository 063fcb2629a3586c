/*
 * Puts a version mark between a file name's stem and its extension, and finds, reads or removes
 * such a mark. The closing mark includes the dot, so a version is recognised only in front of an
 * extension. The date stamp at the end stands apart from this and always yields a text, even for a
 * date that cannot be decoded.
 */
#include "foundation/files/VersionedNames.h"
#include "foundation/diagnostics/TraceLog.h"
#include "foundation/files/PathText.h"
#include "foundation/text/DateUtils.h"
#include "foundation/text/NumberUtils.h"
#include "foundation/text/StrUtils.h"

#include <cmath>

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
    // 7 gives "007" and 45 gives "0045", cut to "045"; 1234 is taken whole.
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
    // In "a (v007).txt" close is 7 and v is 3, so the three characters from 4 on give 7. A date
    // version such as "2026-03-05" is no number and gives 0.
    const qsizetype v = close > 0 ? name.lastIndexOf(QLatin1Char('v'), close - 1) : -1;
    bool ok = false;
    const int n = name.mid(v + 1, close - v - 1).toInt(&ok);
    return ok ? n : 0;
}

QString DeleteFileName_Version(const QString &name)
{
    const qsizetype open = name.indexOf(kOpen);
    const qsizetype close = name.indexOf(kClose);
    // Skips the bracket but keeps the dot: "a" + ".txt".
    return open >= 0 && close > open ? name.left(open) + name.mid(close + 1) : name;
}

bool IsFileName_Versioned(const QString &name)
{
    const qsizetype open = name.indexOf(kOpen);
    const qsizetype close = name.indexOf(kClose);
    auto digit = [&](qsizetype i) { return i < name.size() && name.at(i) >= u'0' && name.at(i) <= u'9'; };
    // The two characters after " (v" must be digits, so "(v2026-03-05)" counts and "(v7)" does
    // not.
    return open >= 0 && close >= open && digit(open + 3) && digit(open + 4);
}

QString LDateTimeFull(TDateTime dt)
{
    // The day counts of the years 1 to 9999.
    const bool dateOk = std::isfinite(dt) && dt > -693594.0 && dt < 2958466.0;
    DateTimeParts p;
    if (dateOk)
        p = DecodeDateTime(dt);
    if (!dateOk) {
        TraceLog(QStringLiteral("<<< Error. LDateTimeFull(1), dtmDateTime=") + FloatToSQL(dt));
        p.year = p.month = p.day = 0;
    }
    if (!std::isfinite(dt)) {
        TraceLog(QStringLiteral("<<< Error. LDateTimeFull(2), dtmDateTime=") + FloatToSQL(dt));
        p.hour = p.minute = p.second = 0;
    } else if (!dateOk) {
        // The time of day survives a date out of range: a fraction of .75 is 64800 seconds, 18
        // hours. The remainder turns a fraction rounded up to 86400 into midnight.
        const double fraction = std::fabs(dt - std::trunc(dt));
        const qint64 secs = qint64(std::llround(fraction * 86400.0)) % 86400;
        p.hour = int(secs / 3600);
        p.minute = int(secs / 60 % 60);
        p.second = int(secs % 60);
    }
    return norm(QString::number(p.day)) + norm(QString::number(p.month)) + QString::number(p.year)
           + QLatin1Char('-') + norm(QString::number(p.hour)) + norm(QString::number(p.minute))
           + norm(QString::number(p.second));
}
