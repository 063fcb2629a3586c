/*
 * Reads typed members out of stored JSON objects. The typed readers fetch the value through
 * JSONMember, return the default when it is null, and raise the error of wrongType when it does
 * not fit. JSONInt leaves the range and wholeness checks to JSONWholeInt.
 */
#include "foundation/stored/JsonMembers.h"
#include "foundation/text/QKError.h"

#include <cmath>

namespace {

// One lasting null, so JSONMember can return a reference even when there is no member to refer to.
const TJSON kNull;

[[noreturn]] void wrongType(const char *name, const TJSON &value)
{
    throw QKError(QStringLiteral("JSON member \"%1\" has a value of the wrong type or out of range: %2")
                      .arg(QLatin1String(name), JSONValueForError(value)));
}

} // namespace

const TJSON &JSONMember(const TJSON &object, const char *name)
{
    if (!object.is_object())
        return kNull;
    const auto it = object.find(name);
    return it == object.end() ? kNull : *it;
}

bool JSONHas(const TJSON &object, const char *name) { return !JSONMember(object, name).is_null(); }

bool JSONWholeInt(const TJSON &v, int &n)
{
    // Must come before the signed test, because is_number_integer is true for unsigned numbers as
    // well.
    if (v.is_number_unsigned()) {
        // read as unsigned: a number beyond 2^63 must not wrap to a negative one
        const auto u = v.get<quint64>();
        if (u > quint64(INT_MAX))
            return false;
        n = int(u);
        return true;
    }
    if (v.is_number_integer()) {
        const auto i = v.get<qint64>();
        if (i < INT_MIN || i > INT_MAX)
            return false;
        n = int(i);
        return true;
    }
    if (v.is_number_float()) {
        const double d = v.get<double>();
        // 3.0 is taken and 3.5 is not. NaN fails the first comparison and infinity the range, so
        // the conversion below only sees values that an int can hold.
        if (std::trunc(d) != d || d < INT_MIN || d > INT_MAX)
            return false;
        n = int(d);
        return true;
    }
    return false;
}

int JSONInt(const TJSON &object, const char *name, int defaultValue)
{
    const TJSON &v = JSONMember(object, name);
    if (v.is_null())
        return defaultValue;
    int n = 0;
    if (JSONWholeInt(v, n))
        return n;
    // " 12 " reads as 12; "1.5" or an empty text falls through to the error.
    if (v.is_string()) {
        bool ok = false;
        n = FromJSONText(v.get<std::string>()).trimmed().toInt(&ok);
        if (ok)
            return n;
    }
    wrongType(name, v);
}

bool JSONBool(const TJSON &object, const char *name, bool defaultValue)
{
    const TJSON &v = JSONMember(object, name);
    if (v.is_null())
        return defaultValue;
    // No conversion here: the number 1 or the text "true" raises the error.
    if (!v.is_boolean())
        wrongType(name, v);
    return v.get<bool>();
}

QString JSONString(const TJSON &object, const char *name, const QString &defaultValue)
{
    const TJSON &v = JSONMember(object, name);
    if (v.is_null())
        return defaultValue;
    if (!v.is_string())
        wrongType(name, v);
    return FromJSONText(v.get<std::string>());
}
