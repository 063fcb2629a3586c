#include "foundation/stored/JsonMembers.h"
#include "foundation/text/QKError.h"

#include <cmath>

namespace {

const TJSON kNull;

[[noreturn]] void wrongType(const char *name, const TJSON &value)
{
    throw QKError(QStringLiteral("JSON member \"%1\" has a value of the wrong type: %2")
                      .arg(QLatin1String(name), FromJSONText(value.dump())));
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

int JSONInt(const TJSON &object, const char *name, int defaultValue)
{
    const TJSON &v = JSONMember(object, name);
    if (v.is_null())
        return defaultValue;
    if (v.is_number_integer() || v.is_number_unsigned()) {
        const auto n = v.get<qint64>();
        if (n >= INT_MIN && n <= INT_MAX)
            return int(n);
    } else if (v.is_number_float()) {
        const double d = v.get<double>();
        if (std::trunc(d) == d && d >= INT_MIN && d <= INT_MAX)
            return int(d);
    } else if (v.is_string()) {
        bool ok = false;
        const int n = FromJSONText(v.get<std::string>()).trimmed().toInt(&ok);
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
