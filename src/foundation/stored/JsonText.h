#pragma once
#include <QString>
#include <nlohmann/json.hpp>

// JSON values whose members keep the order in which they were added (the
// stored JSON texts have a fixed member order).
using TJSON = nlohmann::ordered_json;

// Pretty-printed with 4 blanks per level and CR LF line breaks, the form
// of the stored JSON texts.
QString FormatJSON(const TJSON &value);
// False when the text is no JSON; value is then null.
bool ParseJSON(const QString &text, TJSON &value);

inline std::string JSONText(const QString &text) { return text.toStdString(); }
inline QString FromJSONText(const std::string &text) { return QString::fromStdString(text); }
