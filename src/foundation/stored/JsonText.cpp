/*
 * Converts between JSON values and their stored text, and shortens values for error messages.
 * ParseJSON measures the nesting with JSONNestingDepth before it lets the library parse.
 */
#include "foundation/stored/JsonText.h"

namespace {
constexpr qsizetype kErrorTextMax = 60;
}

QString FormatJSON(const TJSON &value)
{
    // Line breaks inside strings are escaped, so every "\n" of the output is one between members.
    QString text = FromJSONText(value.dump(4, ' ', false, TJSON::error_handler_t::replace));
    text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return text;
}

int JSONNestingDepth(const QString &text)
{
    int depth = 0, deepest = 0;
    bool inString = false, escaped = false;
    for (const QChar c : text) {
        if (inString) {
            // The character after a backslash is skipped, so an escaped quote does not end the
            // string.
            if (escaped)
                escaped = false;
            else if (c == QLatin1Char('\\'))
                escaped = true;
            else if (c == QLatin1Char('"'))
                inString = false;
        } else if (c == QLatin1Char('"')) {
            inString = true;
        } else if (c == QLatin1Char('[') || c == QLatin1Char('{')) {
            // [{"a":[1]},"[["] gives 3: the brackets inside the string are not counted.
            deepest = std::max(deepest, ++depth);
        } else if (c == QLatin1Char(']') || c == QLatin1Char('}')) {
            // Surplus closing brackets can take this below zero; a parser stops at the first of
            // them anyway.
            --depth;
        }
    }
    return deepest;
}

bool ParseJSON(const QString &text, TJSON &value, QString *error)
{
    // Set before any check, so the early return leaves null too.
    value = nullptr;
    if (JSONNestingDepth(text) > kMaxJSONDepth) {
        if (error)
            *error = QStringLiteral("nested deeper than %1 levels").arg(kMaxJSONDepth);
        return false;
    }
    // With exceptions off, bad text comes back as a discarded value, which is turned into null
    // below.
    value = TJSON::parse(JSONText(text), nullptr, false);
    if (value.is_discarded()) {
        value = nullptr;
        if (error)
            *error = QStringLiteral("not valid JSON");
        return false;
    }
    return true;
}

QString TextForError(const QString &text)
{
    QString shown = text.simplified();
    // The dots come on top of the limit: 61 characters become 60 and "...".
    if (shown.size() > kErrorTextMax)
        shown = shown.left(kErrorTextMax) + QStringLiteral("...");
    return shown;
}

QString JSONValueForError(const TJSON &value)
{
    if (value.is_object())
        return QStringLiteral("an object");
    if (value.is_array())
        return QStringLiteral("an array");
    return TextForError(FromJSONText(value.dump(-1, ' ', false, TJSON::error_handler_t::replace)));
}
