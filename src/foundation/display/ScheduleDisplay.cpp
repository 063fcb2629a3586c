/*
 * Turns a schedule code, stored as JSON text, into a readable line. GetRaspisString_Display parses
 * the code, builds the by-time part and appends the events. Both parts list their items through
 * GetTimeString_Display, which words each one with JSONItem_toStr, so times and events read alike.
 * An exception raised while wording an item passes through handlers that record the item and its
 * list as hidden text and then rethrow it.
 */
#include "foundation/display/ScheduleDisplay.h"
#include "foundation/display/EventRunText.h"
#include "foundation/stored/JsonMembers.h"
#include "foundation/text/ErrorContext.h"
#include "foundation/text/LDateTime.h"
#include "foundation/text/MessageFormat.h"
#include "foundation/text/QKError.h"
#include "foundation/text/Translate.h"

namespace {

const QString kBlank = QStringLiteral(" ");

QString notSet() { return Tr(QStringLiteral("[36]<не задано>")); }

// "DD.MM.YYYY" and "hh:mm" as a date-time; a missing or malformed part
// raises EConversionFailed.
TDateTime dayAndTime(const QString &day, const QString &hhmm)
{
    const QString text = day + kBlank + hhmm;
    // "hh:mm" needs five characters, so an empty time or "9:30" is refused here, before the parse.
    if (hhmm.size() < 5)
        throw EConversionFailed(QLatin1Char('\'') + text + QStringLiteral("' is not a valid date and time"));
    return MyStrToDateTime(text);
}

// "hh:mm" as a short time of the locale.
QString shortTime(const QString &hhmm) { return LTimeToStr(true, dayAndTime(QStringLiteral("30.12.1899"), hhmm)); }

QString pauseNote(const TScheduleItem &item)
{
    // A pause of 0 means none and adds nothing; 30 adds a full stop, the word for pause, the
    // number and the unit.
    if (item.PauseBefore == 0)
        return {};
    return QStringLiteral(". ") + Tr(QStringLiteral("[673]пауза")) + kBlank + QString::number(item.PauseBefore) + kBlank
           + Tr(QStringLiteral("[434]сек."));
}

QString eventText(const TScheduleItem &item, const QString &name, bool shortResult)
{
    return Add_OnlyOneTime(name, item.OnlyOneTime) + (shortResult ? QString() : pauseNote(item));
}

QString intervalText(const TScheduleItem &item)
{
    const QString &interval = item.Interval;
    QString text;
    // Tested first because "1h" also contains an "h" and would otherwise get the wording with a
    // number. "2h" and "30m" pass on the digits before the letter.
    if (interval == QLatin1String("1h"))
        text = Tr(QStringLiteral("[346]Каждый час"));
    else if (interval.contains(QLatin1Char('h')))
        text = Format(Tr(QStringLiteral("[335]Каждые %s час")), interval.left(interval.indexOf(QLatin1Char('h'))));
    else if (interval.contains(QLatin1Char('m')))
        text = Format(Tr(QStringLiteral("[337]Каждые %s мин")), interval.left(interval.indexOf(QLatin1Char('m'))));
    // The time window is optional, but a start requires an end: with TimeStart set, an empty
    // TimeEnd raises in shortTime.
    if (!item.TimeStart.isEmpty()) {
        const QString from = Tr(QStringLiteral("[108]с"));
        // A language may have no word for "from"; its blank is then left out too, so that two do
        // not follow each other.
        text += kBlank + Tr(QStringLiteral("[347]в интервале")) + (from.isEmpty() ? QString() : kBlank) + from + kBlank
                + shortTime(item.TimeStart) + kBlank + Tr(QStringLiteral("[348]по")) + kBlank + shortTime(item.TimeEnd);
    }
    return text;
}

QString deviceText(const TScheduleItem &item)
{
    if (item.DeviceInsertOn == kAnyRemovableDrive) {
        // The pattern's quotation marks are removed because the angle brackets around the general
        // name take their place; a named device keeps the quotation marks.
        QString pattern = Tr(QStringLiteral("[122]При подкл.устройства \"%s\""));
        pattern.remove(QLatin1Char('"'));
        return Format(pattern, QLatin1Char('<') + Tr(QStringLiteral("[934]Любой сменный диск")) + QLatin1Char('>'));
    }
    return Format(Tr(QStringLiteral("[122]При подкл.устр-ва \"%s\"")), item.DeviceInsertOn);
}

// Each rule the schedule dialog keeps; a stored text that breaks one is broken.
void check(bool rule, const char *what)
{
    // Throws in every build, unlike an assert macro, so a broken schedule is reported rather than
    // displayed.
    if (!rule)
        throw EAssertionFailed(QStringLiteral("Schedule: ") + QLatin1String(what));
}

// "Every %d day(s)": the count 1 is left out ("Every day"), other counts
// take the plural.
QString everyN(const QString &pattern, int n)
{
    QString text = Format(Tr(pattern), n);
    // The clean-up works on the translated, formatted text: "Every 1 day(s)" becomes "Every day"
    // and "Every 3 day(s)" becomes "Every 3 days". A translation without "(s)" only loses its "1
    // ".
    if (n == 1) {
        text.remove(QStringLiteral("1 "));
        text.remove(QStringLiteral("(s)"));
    } else {
        text.replace(QStringLiteral("(s)"), QStringLiteral("s"));
    }
    return text;
}

QString weekdays(QString days)
{
    static const char *const kDayLiterals[7] = {"[598]Пн", "[334]Вт", "[599]Ср", "[600]Чт",
                                                "[601]Пт", "[602]Сб", "[603]Вс"};
    // Each pass also runs over the names already put in, so a translated day name must not contain
    // a digit. "1,3" becomes the first and third names, and the comma gets its blank at the end.
    for (int d = 0; d < 7; ++d)
        days.replace(QString::number(d + 1), Tr(QString::fromUtf8(kDayLiterals[d])));
    return days.replace(QLatin1Char(','), QStringLiteral(", "));
}

QString byTimeText(const TScheduleByTime &t, const TJSON &byTime)
{
    check(t.ScheduleType > 0, "ScheduleType<=0");
    QString text;
    switch (t.ScheduleType) {
    case stOnce: {
        const TDateTime when = dayAndTime(t.Day, t.Time);
        return LDateToStr(true, when) + QStringLiteral("  ") + LTimeToStr(true, when);
    }
    case stEveryNDays:
        check(t.NDays > 0, "NDays<=0");
        // The JSON is asked because this branch treats a missing member and an empty list
        // differently: the first raises, the second is shown as not set.
        if (!JSONHas(byTime, "Times"))
            throw QKError(QStringLiteral("Schedule: \"Times\" is missing"));
        return everyN(QStringLiteral("[3]Каждый %d день"), t.NDays) + QStringLiteral(" (")
               + GetTimeString_Display(t.Times) + QLatin1Char(')');
    case stEveryNWeeks:
        check(t.NWeeks > 0, "NWeeks<=0");
        // One week has a phrase of its own, so only the counted form needs its plural settled.
        text = t.NWeeks == 1 ? Tr(QStringLiteral("[39]Еженедельно"))
                             : Format(Tr(QStringLiteral("[331]Каждую %d неделю")), t.NWeeks)
                                   .replace(QStringLiteral("(s)"), QStringLiteral("s"));
        for (qsizetype i = 0; i < t.Groups.size(); ++i) {
            const TWeekdayGroup &g = t.Groups.at(i);
            check(!g.Times.isEmpty(), "a weekday group without times");
            check(!g.Days.isEmpty(), "a weekday group without days");
            // Groups are parted by semicolons because commas already separate the days within one.
            if (i > 0)
                text += QLatin1Char(';');
            text += kBlank + Tr(QStringLiteral("[212]в")) + kBlank + weekdays(g.Days) + QStringLiteral(" (")
                    + GetTimeString_Display(g.Times) + QLatin1Char(')');
        }
        return text;
    case stEveryNMonths: {
        check(t.NMonths > 0, "NMonths<=0");
        check(!t.NumDays.isEmpty(), "NumDays is empty");
        QString days = t.NumDays;
        // The day numbers stay as they are and only the two words are translated: "1,15,last"
        // becomes "1, 15, " and the word for last.
        days.replace(QStringLiteral("penultimate"), Tr(QStringLiteral("[377]Предпоследний")));
        days.replace(QStringLiteral("last"), Tr(QStringLiteral("[338]Последний")));
        days.replace(QLatin1Char(','), QStringLiteral(", "));
        text = everyN(QStringLiteral("[70]Каждый %d месяц"), t.NMonths) + QStringLiteral(", ")
               + Tr(QStringLiteral("[565]дни")) + QStringLiteral(": ") + days;
        // Times are optional for months, unlike for days: without the member there are no
        // brackets, but a member that is present must hold at least one time.
        if (JSONHas(byTime, "Times")) {
            check(!t.Times.isEmpty(), "empty Times");
            text += QStringLiteral(" (") + GetTimeString_Display(t.Times) + QLatin1Char(')');
        }
        return text;
    }
    default:
        // A positive type without a case gives an empty text, which the caller shows as not set
        // unless events follow.
        return {};
    }
}

// The schedule code's JSON object, or null for a text that is none.
TJSON codeObject(const QString &raspisCode)
{
    TJSON json;
    // Text that does not parse, or parses to something other than an object, ends as null instead
    // of an exception, so GetRaspisString_Display shows it as not set.
    if (!ParseJSON(raspisCode, json) || !json.is_object())
        return nullptr;
    return json;
}

// The item as the trace shows it, also for an item that cannot be packed.
QString itemForTrace(const TScheduleItem &item)
{
    // This runs while another exception is being handled, and the item that caused it may fail to
    // pack as well. A throw from here would replace the original error, so only the event type is
    // given then.
    try {
        return PackScheduleItem(item);
    } catch (const std::exception &) {
        return QStringLiteral("{\"EvType\": %1}").arg(item.EvType);
    }
}

} // namespace

// The short form picks briefer words for switching the PC on and off and drops the pause; fixed
// times and intervals read the same in both forms.
QString JSONItem_toStr(const TScheduleItem &item, bool shortResult)
{
    try {
        switch (item.EvType) {
        case ekPCOn:
            return eventText(item, shortResult ? Tr(QStringLiteral("[353]При вкл.ПК"))
                                               : Tr(QStringLiteral("[17]При включении ПК")),
                             shortResult);
        case ekFixedTime:
            // Trimming removes the leading blank left when a language has no word for "at".
            return (Tr(QStringLiteral("[597]в")) + kBlank + shortTime(item.Time)).trimmed();
        case ekInterval:
            return intervalText(item);
        case ekDeviceInserted:
            return eventText(item, deviceText(item), shortResult);
        case ekPCOff:
            return eventText(item, shortResult ? Tr(QStringLiteral("[910]При выкл.ПК"))
                                               : Tr(QStringLiteral("[909]При выключении ПК")),
                             shortResult);
        default:
            return {};
        }
    } catch (...) {
        // An item that fails inside a list comes through here first and then through the handler
        // of GetTimeString_Display, so the item is recorded before the list.
        SetHiddenText(QStringLiteral("JSONItem_toStr: JSONItem.Format=") + itemForTrace(item)
                      + QStringLiteral(", IsShortResult=") + (shortResult ? QLatin1Char('1') : QLatin1Char('0')));
        throw;
    }
}

QString GetTimeString_Display(const TScheduleItems &items)
{
    if (items.isEmpty())
        return notSet();
    try {
        QStringList texts;
        // List items take the short form, so a pause is never shown in a list.
        for (const TScheduleItem &item : items)
            texts << JSONItem_toStr(item, true);
        return texts.join(QStringLiteral("; "));
    } catch (...) {
        QStringList packed;
        for (const TScheduleItem &item : items)
            packed << itemForTrace(item);
        SetHiddenText(QStringLiteral("GetTimeString_Display: JArray.Format=[") + packed.join(QStringLiteral(",\r\n"))
                      + QLatin1Char(']'));
        throw;
    }
}

QString GetRaspisString_Display(const QString &raspisCode)
{
    const TJSON json = codeObject(raspisCode);
    QString text;
    if (!json.is_null()) {
        // The whole code is unpacked before any text is built, so a failure in its events also
        // prevents the by-time text.
        const TScheduleCode code = ScheduleCodeFromJSON(json);
        if (code.HasByTime)
            text = byTimeText(code.ByTime, JSONMember(json, "ByTime"));
        // A missing "Events" member simply adds nothing, while one that is present but unpacks to
        // an empty list breaks a rule and raises. The comma is added only after a by-time text.
        if (JSONHas(JSONMember(json, "ByEvent"), "Events")) {
            check(!code.Events.isEmpty(), "empty Events");
            if (!text.isEmpty())
                text += QStringLiteral(", ");
            text += GetTimeString_Display(code.Events);
        }
    }
    return text.isEmpty() ? notSet() : text;
}

// Asks only whether the member is there: a by-time part that breaks the display rules still
// counts, and nothing is unpacked.
bool IsByTime(const QString &raspisCode) { return JSONHas(codeObject(raspisCode), "ByTime"); }
