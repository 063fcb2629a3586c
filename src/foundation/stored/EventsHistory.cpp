/*
 * Keeps one dated entry per event type in a JSON text. Both functions parse the whole text through
 * historyArray, which raises QKError for anything but an array, so a damaged history is reported
 * and not overwritten.
 */
#include "foundation/stored/EventsHistory.h"
#include "foundation/stored/JsonMembers.h"
#include "foundation/stored/JsonText.h"
#include "foundation/text/LDateTime.h"
#include "foundation/text/QKError.h"

#include <cmath>

namespace {

TJSON historyArray(const QString &history)
{
    TJSON array;
    QString error;
    if (!ParseJSON(history, array, &error))
        throw QKError(QStringLiteral("The events history is %1: %2").arg(error, TextForError(history)));
    if (!array.is_array())
        throw QKError(QStringLiteral("The events history is not a JSON array: ") + TextForError(history));
    return array;
}

} // namespace

TDateTime ReadLastDate_Event(const QString &history, int evType)
{
    for (const TJSON &entry : historyArray(history)) {
        // Elements that are no objects are passed over; the first entry of the type decides.
        if (entry.is_object() && JSONInt(entry, "EvType", 0) == evType) {
            return MyStrToDateTime(JSONString(entry, "LastDate").left(10));
        }
    }
    return 0;
}

QString WriteLastDate_Event(const QString &history, int evType, TDateTime today)
{
    TJSON array = history.isEmpty() ? TJSON::array() : historyArray(history);
    for (auto it = array.begin(); it != array.end(); ++it) {
        if (it->is_object() && JSONInt(*it, "EvType", 0) == evType) {
            // Erasing invalidates the iterator, so the loop must end here.
            array.erase(it);
            break;
        }
    }
    TJSON entry = TJSON::object();
    entry["EvType"] = evType;
    // The time of day is dropped, 45000.75 becoming 45000, and ten characters hold exactly
    // "DD.MM.YYYY".
    entry["LastDate"] = JSONStr(MyDateTimeToStr(std::floor(today), false).left(10));
    array.push_back(entry);
    return FormatJSON(array);
}
