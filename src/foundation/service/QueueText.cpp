/*
 * Converts the run queue to and from its JSON text and builds the start information carried by
 * each entry. Writing is strict: start information that does not parse raises an error. Reading is
 * lenient: a bad member falls back to a default, and only a text that is no array is reported to
 * the caller. Start information is held as text in TQueue but nested as a real object in the queue
 * text, so it is parsed on the way out and formatted again on the way in.
 */
#include "foundation/service/QueueText.h"

#include "foundation/stored/JsonMembers.h"
#include "foundation/text/FormatSettings.h"
#include "foundation/text/LDateTime.h"
#include "foundation/text/QKError.h"

#include <climits>

namespace {

// Stored date texts: "." and ":" whatever the locale says.
QString storedDateText(const char *pattern, TDateTime dt)
{
    return FormatDateTime(QLatin1String(pattern), dt, TFormatSettings{});
}

TJSON parseStartInfo(const QString &text)
{
    TJSON value;
    QString error;
    if (!ParseJSON(text, value, &error))
        throw QKError(QStringLiteral("StartInfo is %1: %2").arg(error, TextForError(text)));
    return value;
}

// A member that is missing, no whole number or out of range reads as fallback
// (never wrapped into range).
int readWhole(const TJSON &entry, const char *key, int min, int max, int fallback)
{
    const auto it = entry.find(key);
    int n = 0;
    // The order matters: the iterator may be used only after the end test, and n is meaningful
    // only once the conversion has succeeded.
    if (it == entry.end() || !it->is_number_integer() || !JSONWholeInt(*it, n) || n < min || n > max)
        return fallback;
    return n;
}

qint32 readTaskId(const TJSON &entry) { return readWhole(entry, "task_id", INT_MIN, INT_MAX, -1); }

// A stored 300 reads as 0, which is kQueueWaiting; a bare cast to quint8 would have made it 44.
quint8 readState(const TJSON &entry) { return quint8(readWhole(entry, "State", 0, 255, 0)); }

QString readString(const TJSON &entry, const char *key)
{
    const auto it = entry.find(key);
    return it != entry.end() && it->is_string() ? FromJSONText(it->get<std::string>()) : QString();
}

// An empty or unreadable date becomes 0, so one bad date does not cost the rest of the queue.
TDateTime readDate(const QString &text)
{
    if (text.isEmpty())
        return 0;
    try {
        return MyStrToDateTime(text);
    } catch (const EConversionFailed &) {
        return 0;
    }
}

} // namespace

QString QueueToText(const TMassQueue &queue)
{
    if (queue.isEmpty())
        return {};
    TJSON array = TJSON::array();
    for (const TQueue &q : queue) {
        TJSON entry = TJSON::object();
        entry["task_id"] = q.task_id;
        entry["TaskName"] = JSONText(q.task_name);
        entry["State"] = q.State;
        // In these patterns "nn" is the minutes and "mm" the month.
        entry["ins_date"] = JSONText(storedDateText("dd.mm.yyyy hh:nn:ss", q.ins_date));
        // Every entry carries the member; no start information is an empty object.
        entry["StartInfo"] = q.StartInfo.isEmpty() ? TJSON::object() : parseStartInfo(q.StartInfo);
        array.push_back(std::move(entry));
    }
    return FormatJSON(array);
}

TMassQueue QueueFromText(const QString &text, bool &isArray)
{
    isArray = true;
    TMassQueue queue;
    if (text.isEmpty())
        return queue;
    // The error flag covers both a text that does not parse and valid JSON of another kind, such
    // as an object.
    TJSON array;
    if (!ParseJSON(text, array) || !array.is_array()) {
        isArray = false;
        return queue;
    }
    static const TJSON kNoMembers = TJSON::object();
    for (const TJSON &element : array) {
        // An element that is no object still yields an entry with default values, so the number of
        // entries and their positions stay as stored. Both choices are existing objects, so the
        // reference binds without copying.
        const TJSON &entry = element.is_object() ? element : kNoMembers;
        TQueue q;
        q.task_id = readTaskId(entry);
        q.State = readState(entry);
        q.task_name = readString(entry, "TaskName");
        q.ins_date = readDate(readString(entry, "ins_date"));
        // A missing member leaves the text empty, but the empty object QueueToText writes for no
        // start information comes back as the text of an empty object. Test for both when looking
        // for absent information.
        const auto info = entry.find("StartInfo");
        if (info != entry.end())
            q.StartInfo = FormatJSON(*info);
        queue << q;
    }
    return queue;
}

QString Pack_StartInfoJSON(int EvType, const QString &EvType_text, bool NeedCreateFull, bool IsScheduleFull,
                           const QString &BackupComment, TDateTime PlannedDT, const QString &VolumeName)
{
    TJSON info = TJSON::object();
    info["EvType"] = EvType;
    info["EvType_text"] = JSONText(EvType_text);
    info["NeedCreateFull"] = NeedCreateFull;
    info["IsScheduleFull"] = IsScheduleFull;
    info["BackupComment"] = JSONText(BackupComment);
    // Other event types, such as kEvUser and kEvCommandLine, get no extra object, and PlannedDT
    // and VolumeName are then ignored. The planned time is stored to the minute; its seconds are
    // dropped.
    if (EvType == kEvTime || EvType == kEvInterval)
        info["ByTime"] = TJSON{{"PlannedDT", JSONText(storedDateText("dd.mm.yyyy hh:nn", PlannedDT))}};
    else if (EvType == kEvDriveConnected)
        info["EvType4_settings"] = TJSON{{"CONNECTED_DRIVE_VolumeName", JSONText(VolumeName)}};
    return FormatJSON(info);
}

QString AddInGroupToStartInfo(const QString &startInfo, qint64 groupId, int tasksCount, qint64 firstTaskId,
                              qint64 lastTaskId)
{
    TJSON info = parseStartInfo(startInfo);
    if (!info.is_object())
        throw QKError(QStringLiteral("StartInfo is no JSON object: ") + TextForError(startInfo));
    TJSON group = TJSON::object();
    group["group_id"] = groupId;
    group["TasksCount"] = tasksCount;
    group["FirstTask_id"] = firstTaskId;
    group["LastTask_id"] = lastTaskId;
    // An "InGroup" already present is replaced; the other members are kept.
    info["InGroup"] = std::move(group);
    return FormatJSON(info);
}

// The leading space lets the result be appended directly to a name, and an unknown type adds
// nothing.
QString GetBackupType_st(int backupType)
{
    switch (backupType) {
    case 1:
        return QStringLiteral(" (Full)");
    case 2:
        return QStringLiteral(" (Diff)");
    case 3:
        return QStringLiteral(" (Inc)");
    case 4:
        return QStringLiteral(" (Sync)");
    default:
        return {};
    }
}
