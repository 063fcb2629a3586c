/*
 * Turns an old one-line schedule code into schedule JSON text. The converter works left to right
 * through a reader that drops what it has consumed, and the digit at character 14 decides how the
 * remainder is laid out. Entry lists are cut at semicolons, and an entry adds its object either to
 * the times or to the events, two arrays that end up under ByTime and ByEvent. A missing marker or
 * a bad number leaves as an exception, so a caller gets a complete result or none.
 */
#include "catalogue/schema/ScheduleCodeConversion.h"

#include "foundation/text/KeyValue.h"
#include "foundation/text/NumberUtils.h"
#include "foundation/text/StrUtils.h"

#include <QStringList>

namespace {

[[noreturn]] void conversionFails(const QString &why, const QString &text)
{
    throw EScheduleCodeConversion(QStringLiteral("Schedule code cannot be converted (%1): %2")
                                      .arg(why, TextForError(text)));
}

// Replaces the number parser's QKError with the conversion's own error, which names the field and
// quotes the text. The new exception is thrown from inside the handler, so this try block cannot
// catch it again, although it derives from QKError too.
int codeNumber(const QString &value, const QString &what, const QString &text)
{
    try {
        return MyStrToInt(value);
    } catch (const QKError &) {
        conversionFails(what + QStringLiteral(" is no number"), text);
    }
}

// Reads exactly one character: index 7 of "evType=2#time=10:30" gives 2, and a two-digit kind
// would yield only its first digit.
int digitAt(const QString &text, int index, const QString &what)
{
    if (index >= text.size())
        conversionFails(what + QStringLiteral(" missing"), text);
    return codeNumber(text.mid(index, 1), what, text);
}

// The reading position moves only forward through the code; every cut
// checks that what it removes is there.
class CodeReader {
public:
    explicit CodeReader(const QString &code) : code_(code), rest_(code) {}

    void skip(int n)
    {
        // QString::remove would quietly take fewer characters from a shorter text, and the error
        // would surface later or not at all.
        if (rest_.size() < n)
            conversionFails(QStringLiteral("code too short"), code_);
        rest_.remove(0, n);
    }
    // The part before the first marker; the marker is removed with it.
    QString cutBefore(const QString &marker)
    {
        const qsizetype at = rest_.indexOf(marker);
        if (at < 0)
            conversionFails(QStringLiteral("\"%1\" missing").arg(marker), code_);
        const QString part = rest_.left(at);
        rest_.remove(0, at + marker.size());
        return part;
    }
    void skipThrough(const QString &marker) { cutBefore(marker); }
    // The entry list that ends with ")" as the last character.
    QString bracketedTail()
    {
        // The bracket must be the very last character; even a space after it raises the error.
        if (!rest_.endsWith(QLatin1Char(')')))
            conversionFails(QStringLiteral("\")\" missing at the end"), code_);
        rest_.chop(1);
        return rest_;
    }
    int number(const QString &what) { return codeNumber(cutBefore(QStringLiteral(" ")), what, code_); }

    // Hands out the remainder itself, not a copy, so the weekday loop can shorten it directly,
    // without the checks that skip makes.
    QString &rest() { return rest_; }
    const QString &code() const { return code_; }

private:
    // Stays whole for the error messages while rest_ shrinks.
    QString code_;
    QString rest_;
};

void convertEntries(const QString &list, TJSON &times, TJSON &events)
{
    QStringList entries;
    MyParseString(list, QStringLiteral(";"), entries);
    for (const QString &entry : entries)
        TimeCodePart_to_JSON(entry, times, events);
}

} // namespace

void TimeCodePart_to_JSON(const QString &entry, TJSON &times, TJSON &events)
{
    if (entry.isEmpty())
        return;
    const int kind = digitAt(entry, 7, QStringLiteral("entry kind"));
    const auto val = [&entry](const char *key) { return GetVal(entry, QString::fromLatin1(key)); };
    const auto num = [&entry, &val](const char *key) {
        return codeNumber(val(key), QString::fromLatin1(key), entry);
    };
    TJSON item = TJSON::object();
    switch (kind) {
    case 2:
        item["EvType"] = 2;
        item["Time"] = JSONText(val("time"));
        times.push_back(std::move(item));
        return;
    case 3:
        item["EvType"] = 3;
        item["Interval"] = JSONText(val("interval"));
        item["TimeStart"] = JSONText(val("timestart"));
        item["TimeEnd"] = JSONText(val("timeend"));
        times.push_back(std::move(item));
        return;
    case 1:
        item["EvType"] = 1;
        item["PauseBefore"] = num("PKon");
        // Only an exact "1" gives true here, while kind 5 takes everything but "0" as true.
        item["OnlyOneTime"] = val("onlyOneTime") == QLatin1String("1");
        break;
    case 4:
        item["EvType"] = 4;
        item["DeviceInsertOn"] = JSONText(val("DeviceInsertOn"));
        item["PauseBefore"] = num("pauseAfterInsert");
        item["OnlyOneTime"] = val("onlyOneTime") == QLatin1String("1");
        break;
    case 5:
        item["EvType"] = 5;
        item["PauseBefore"] = num("PKoff");
        // A missing key counts as once a day.
        item["OnlyOneTime"] = val("onlyOneTime") != QLatin1String("0");
        break;
    default:
        return; // 0 and kinds above 5 are no entries
    }
    // The same event given in several weekday groups stays once.
    const QString text = FormatJSON(item);
    for (const TJSON &e : events)
        if (FormatJSON(e) == text)
            return;
    events.push_back(std::move(item));
}

QString ConvertRaspisCode_ToJSON(const QString &code)
{
    CodeReader r(code);
    r.skip(13);
    const int kind = digitAt(r.rest(), 0, QStringLiteral("schedule kind"));
    r.skip(2);

    TJSON times = TJSON::array();
    TJSON events = TJSON::array();
    TJSON byTime = TJSON::object();
    switch (kind) {
    case 1: {
        // Four characters before the day plus ten of the day itself: without this check mid would
        // return a shortened day and raise nothing.
        if (r.rest().size() < 14)
            conversionFails(QStringLiteral("code too short"), code);
        byTime["ScheduleType"] = 1;
        byTime["Day"] = JSONText(r.rest().mid(4, 10));
        r.skipThrough(QStringLiteral("Time="));
        byTime["Time"] = JSONText(r.rest());
        break;
    }
    case 2: {
        r.skip(6);
        // Read even when the list turns out to hold events only. ByTime then stays out and the
        // number is dropped, but a malformed one still raises.
        const int n = r.number(QStringLiteral("NDays"));
        r.skipThrough(QStringLiteral("Time=("));
        convertEntries(r.bracketedTail(), times, events);
        if (!times.empty()) {
            byTime["ScheduleType"] = 2;
            byTime["NDays"] = n;
            byTime["Times"] = std::move(times);
        }
        break;
    }
    case 3: {
        r.skip(7);
        const int n = r.number(QStringLiteral("NWeeks"));
        r.skip(5);
        TJSON groups = TJSON::array();
        // With "1,2(evType=2#time=10:30);3(evType=2#time=11:00)" the first pass takes the days
        // "1,2" and removes everything through ");". The second takes "3", finds no further ");"
        // and leaves the loop.
        while (r.rest().contains(QLatin1Char('('))) {
            const QString days = r.cutBefore(QStringLiteral("("));
            const qsizetype close = r.rest().indexOf(QLatin1Char(')'));
            if (close < 0)
                conversionFails(QStringLiteral("\")\" missing in a weekday group"), code);
            convertEntries(r.rest().left(close), times, events);
            if (!times.empty()) {
                TJSON group = TJSON::object();
                group["Days"] = JSONText(days);
                group["Times"] = std::move(times);
                groups.push_back(std::move(group));
                // The array was moved into the group, so a fresh one is needed before the next
                // group collects its own times. The events, in contrast, gather across all groups.
                times = TJSON::array();
            }
            // Groups are separated by ");"; without one the list has ended.
            const qsizetype next = r.rest().indexOf(QStringLiteral(");"));
            if (next < 0)
                break;
            r.rest().remove(0, next + 2);
        }
        if (!groups.empty()) {
            byTime["ScheduleType"] = 3;
            byTime["NWeeks"] = n;
            byTime["Groups"] = std::move(groups);
        }
        break;
    }
    case 4: {
        r.skip(8);
        const int n = r.number(QStringLiteral("NMonths"));
        r.skipThrough(QStringLiteral("NumDays=("));
        // "1, 15" becomes "1,15".
        const QString days = r.cutBefore(QStringLiteral(")")).replace(QStringLiteral(", "), QStringLiteral(","));
        r.skipThrough(QStringLiteral("Time=("));
        convertEntries(r.bracketedTail(), times, events);
        if (!times.empty()) {
            byTime["ScheduleType"] = 4;
            byTime["NMonths"] = n;
            byTime["NumDays"] = JSONText(days);
            byTime["Times"] = std::move(times);
        }
        break;
    }
    // Any other kind reads no further and ends as an empty JSON object, since neither times nor
    // events were collected.
    default:
        break;
    }

    TJSON result = TJSON::object();
    if (!byTime.empty())
        result["ByTime"] = std::move(byTime);
    if (!events.empty())
    {
        TJSON byEvent = TJSON::object();
        byEvent["Events"] = std::move(events);
        result["ByEvent"] = std::move(byEvent);
    }
    return FormatJSON(result);
}
