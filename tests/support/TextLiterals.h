#pragma once
#include <QString>

// A UTF-8 literal as a QString: Cyrillic and other text in the case tables.
inline QString u8(const char *s) { return QString::fromUtf8(s); }
