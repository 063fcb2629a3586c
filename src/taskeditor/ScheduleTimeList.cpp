/*
 * Holds an editable, sorted list of schedule entries between the JSON array text that comes in and
 * the one that goes out. FormShow parses JArray_in into Items, the add, edit and delete operations
 * change them, and JArray_out joins them into an array again. An entry's reformatted JSON text
 * also serves as its identity, both to spot an equal entry and to find the focused one again after
 * a sort. IsTime_in chooses between times of day and events, which affects the wording, the add
 * menu and whether a new entry replaces others of its kind.
 */
#include "taskeditor/ScheduleTimeList.h"

#include "foundation/display/ScheduleDisplay.h"
#include "foundation/stored/PlannedRuns.h"
#include "foundation/stored/ScheduleCode.h"
#include "foundation/text/LDateTime.h"
#include "foundation/text/MessageFormat.h"
#include "foundation/text/QKError.h"
#include "foundation/text/Translate.h"

#include <algorithm>

namespace {

// An item from an entry's JSON text: its own text reformatted, its kind and display text.
TTimeCode timeCodeFromText(const QString &text)
{
    TJSON json;
    QString error;
    if (!ParseJSON(text, json, &error))
        throw QKError(QStringLiteral("A schedule item is %1: %2").arg(error, TextForError(text)));
    const TScheduleItem item = ScheduleItemFromJSON(json);
    // The text is written anew from the parsed value, so entries that differ only in white space
    // get the same JSONValue_st and compare as equal.
    return {quint8(item.EvType), FormatJSON(json), JSONItem_toStr(item, false)};
}

} // namespace

bool TimeCodeLess(const TTimeCode &a, const TTimeCode &b)
{
    if (a.EvType != b.EvType)
        return a.EvType < b.EvType;
    return a.Caption.compare(b.Caption, Qt::CaseInsensitive) < 0;
}

void TScheduleTimeList::FormShow()
{
    Items.clear();
    Focused = -1;
    // Blank input means an empty list. Any other text must parse to an array, and "[]" gives an
    // empty list as well.
    if (!JArray_in.trimmed().isEmpty()) {
        TJSON array;
        QString error;
        if (!ParseJSON(JArray_in, array, &error) || !array.is_array())
            throw QKError(QStringLiteral("A list of schedule items is not a JSON array: ") + TextForError(JArray_in));
        // Elements go back to text first, so loaded entries take the same path as codes returned
        // by the entry dialog.
        for (const TJSON &element : array)
            Items.append(timeCodeFromText(FormatJSON(element)));
    }
    sort();
}

QString TScheduleTimeList::Caption() const
{
    return IsTime_in ? Tr(QStringLiteral("[327]Время")) : Tr(QStringLiteral("[946]События"));
}

QList<int> TScheduleTimeList::AddMenuKinds() const
{
    return IsTime_in ? QList<int>{ekFixedTime, ekInterval} : QList<int>{ekDeviceInserted, ekPCOn};
}

QString TScheduleTimeList::KindCaption(int kind)
{
    switch (kind) {
    case ekPCOn:
        return Tr(QStringLiteral("[17]При включении ПК (загрузке Windows)"));
    case ekFixedTime:
        return Tr(QStringLiteral("[16]В указанное время"));
    case ekInterval:
        return Tr(QStringLiteral("[356]Периодически"));
    case ekDeviceInserted:
        return Tr(QStringLiteral("[18]При подключении сменного устройства (флешки, сменного HDD)"));
    case ekPCOff:
        return Tr(QStringLiteral("[909]При выключении ПК"));
    default:
        return {};
    }
}

bool TScheduleTimeList::CanEdit() const { return Focused >= 0 && Items.at(Focused).EvType != ekPCOff; }

void TScheduleTimeList::AddEntry(const QString &code)
{
    // Parsing comes before any change, so a code that raises leaves the list as it was.
    const TTimeCode added = timeCodeFromText(code);
    // Adding a second ekPCOn event drops the first one, while a time list may hold several entries
    // of one kind, such as two fixed times.
    if (!IsTime_in)
        Items.removeIf([&](const TTimeCode &c) { return c.EvType == added.EvType; });
    const auto same = std::find_if(Items.begin(), Items.end(),
                                   [&](const TTimeCode &c) { return c.JSONValue_st == added.JSONValue_st; });
    QString focusText = added.JSONValue_st;
    if (same == Items.end())
        Items.append(added);
    sort();
    // The sort may have moved the entry, so its row is looked up by text. The new or equal item is
    // in the list, so the loop stops on it.
    for (Focused = 0; Focused < Items.size() && Items.at(Focused).JSONValue_st != focusText; ++Focused) {
    }
}

void TScheduleTimeList::EditFocused(const QString &code)
{
    if (Focused < 0)
        return;
    Items[Focused] = timeCodeFromText(code);
    const TTimeCode edited = Items.at(Focused);
    // Sorting can change the row of the edited item, which is why a copy is kept to find it by
    // afterwards.
    sort();
    Focused = int(std::find_if(Items.begin(), Items.end(),
                               [&](const TTimeCode &c) { return c.JSONValue_st == edited.JSONValue_st; })
                  - Items.begin());
}

void TScheduleTimeList::Delete(QList<int> rows)
{
    // Rows are removed from the highest down so that the remaining indexes stay valid: for 1 and
    // 3, removing 1 first would shift the old row 4 into place 3. Repeats are dropped because a
    // second removal at the same index would take the following item.
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (int row : rows)
        if (row >= 0 && row < Items.size())
            Items.removeAt(row);
    Focused = -1;
}

QString TScheduleTimeList::EmptyHint(const QString &addCaption) const
{
    const QString hint = IsTime_in ? Tr(QStringLiteral("[998]Время не указано.<br>Нажмите \"%s\" и укажите время."))
                                   : Tr(QStringLiteral("[947]События не указаны.<br>Нажмите \"%s\" и укажите событие."));
    return Format(hint, addCaption);
}

QStringList TScheduleTimeList::FocusedDetails() const
{
    if (Focused < 0 || Items.at(Focused).EvType != ekInterval)
        return {};
    const QString &text = Items.at(Focused).JSONValue_st;
    QStringList lines;
    // The calculation returns its own list, so there is nothing to wait for.
    for (const TTimeTable &run : CalcTime_day(QStringLiteral("[") + text + QStringLiteral("]")))
        lines << LTimeToStr(false, run.dt);
    if (ParseScheduleItem(text).TimeStart.isEmpty())
        lines << QStringLiteral("..") << QStringLiteral("..");
    return lines;
}

QString TScheduleTimeList::JArray_out() const
{
    // An empty list gives an empty text and not "[]", which FormShow reads back as an empty list.
    if (Items.isEmpty())
        return {};
    TJSON array = TJSON::array();
    for (const TTimeCode &c : Items) {
        TJSON json;
        ParseJSON(c.JSONValue_st, json);
        array.push_back(json);
    }
    return FormatJSON(array);
}

// The sort is stable, so items with the same kind and caption keep their relative order.
void TScheduleTimeList::sort() { std::stable_sort(Items.begin(), Items.end(), TimeCodeLess); }
