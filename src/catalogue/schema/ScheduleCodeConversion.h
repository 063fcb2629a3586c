#pragma once
#include <QString>

#include "foundation/stored/JsonText.h"
#include "foundation/text/QKError.h"

// The schedule codes of catalogues before 7.0 (one line: the kind of
// schedule at character 14, its numbers and a list of time and event
// entries) turned into schedule JSON. Pure text work.

// A code that cannot be converted: too short for the positions read, a
// marker or closing bracket missing, a kind or number that is no number.
class EScheduleCodeConversion : public QKError {
public:
    using QKError::QKError;
};

// The schedule JSON text (indent 4) of a schedule code. Raises
// EScheduleCodeConversion.
QString ConvertRaspisCode_ToJSON(const QString &code);

// Adds the object of one entry ("evType=2#time=10:30") to times (kinds 2
// and 3) or to events (kinds 1, 4 and 5; an event already there with the
// same text is not added again). Empty entries and kinds 0 and above 5
// are skipped. Raises EScheduleCodeConversion.
void TimeCodePart_to_JSON(const QString &entry, TJSON &times, TJSON &events);
