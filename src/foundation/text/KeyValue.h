#pragma once
#include <QString>

// Key=value strings: pairs "key=value" joined by a one-character separator
// ("#", ";" or "|"). Keys match without regard to case, values keep theirs;
// a missing key and an empty value both read as empty text.

// The value of the key. An occurrence counts only at the start of the text
// or right after the separator, ":" or a blank, so "Port" is not found
// inside "ProxyPort=...". A rejected occurrence is passed over with the rest
// of its pair, up to the next separator; when none follows, the search goes
// on right behind its "=", which then counts as a start ("ProxyPort=Port=21"
// gives "21" for Port).
QString GetVal(const QString &text, const QString &key, QChar separator = QLatin1Char('#'));
// The rest of a line after the first "key=" (the value may hold any character).
QString getValWhole(const QString &line, const QString &key);
// True when GetVal with "#" gives a non-empty value.
bool IsValExists(const QString &text, const QString &key);
