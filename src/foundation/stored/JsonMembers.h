#pragma once
#include <QString>

#include "foundation/stored/JsonText.h"

// Reading members of the stored JSON objects. A member that is missing or
// null reads as the default; one of the wrong type raises QKError naming it.
// Numbers must be whole; a text that reads as a whole number is taken too.
// A JSON number that is whole and within int; false for anything else.
bool JSONWholeInt(const TJSON &value, int &n);
int JSONInt(const TJSON &object, const char *name, int defaultValue);
bool JSONBool(const TJSON &object, const char *name, bool defaultValue);
QString JSONString(const TJSON &object, const char *name, const QString &defaultValue = QString());
// The member, or null when it is missing (or the value is no object).
const TJSON &JSONMember(const TJSON &object, const char *name);
// True when the member exists and is not null.
bool JSONHas(const TJSON &object, const char *name);

// The JSON text of a text, for building values.
inline TJSON JSONStr(const QString &text) { return JSONText(text); }
