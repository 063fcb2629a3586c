#include "foundation/stored/JsonText.h"

QString FormatJSON(const TJSON &value)
{
    // Line breaks inside strings are escaped, so every "\n" of the output is one between members.
    QString text = FromJSONText(value.dump(4, ' ', false, TJSON::error_handler_t::replace));
    text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return text;
}

bool ParseJSON(const QString &text, TJSON &value)
{
    value = TJSON::parse(JSONText(text), nullptr, false);
    if (value.is_discarded()) {
        value = nullptr;
        return false;
    }
    return true;
}
