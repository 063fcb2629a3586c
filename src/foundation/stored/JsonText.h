#pragma once
#include <QString>
#include <nlohmann/json.hpp>

// JSON values whose members keep the order in which they were added (the
// stored JSON texts have a fixed member order).
using TJSON = nlohmann::ordered_json;

// The stored JSON texts nest a few levels; a deeper text is refused before
// it is parsed, so that a hostile one costs neither the stack nor memory
// out of proportion to its size.
constexpr int kMaxJSONDepth = 64;

// Pretty-printed with 4 blanks per level and CR LF line breaks, the form
// of the stored JSON texts.
QString FormatJSON(const TJSON &value);
// False when the text is no JSON or nests deeper than kMaxJSONDepth; value
// is then null and error (when given) says what is wrong.
bool ParseJSON(const QString &text, TJSON &value, QString *error = nullptr);
// The deepest nesting of arrays and objects in a JSON text (brackets inside
// strings do not count).
int JSONNestingDepth(const QString &text);

// A value or text as an error message shows it: a scalar as its JSON text,
// an array or object by its kind, any text cut after a few dozen characters.
QString JSONValueForError(const TJSON &value);
QString TextForError(const QString &text);

inline std::string JSONText(const QString &text) { return text.toStdString(); }
inline QString FromJSONText(const std::string &text) { return QString::fromStdString(text); }
