#pragma once
#include <QChar>
#include <QString>

// Validity tests: -1 invalid, 0 blank (nothing but blanks), 1 valid.
qint8 IsValidServerName(const QString &text);
qint8 IsValidVolumeName(const QString &text);
// False for the characters that cannot stand in a file name: " * / : < > ? \ |
bool IsValidSymbol(QChar c);
// isNET: a network or remote path ("/" allowed, no drive needed).
qint8 IsValidPath(const QString &path, bool isNET);

// Wildcards and regular expressions in paths. Positions are 1-based, 0 none.
// The position of the first "?", else of the first "*", else 0.
int IsMaskPresent(const QString &text);
// "<" + expression + ">": starts with "<" and its first ">" is its last character.
bool IsRegEx(const QString &text);
// Finds the first "<" and the first ">" after a leading volume-label part
// "<label>:" (skipped unless isNET); true when both exist in this order.
bool IsRegExPresent(const QString &path, int &openPos, int &closePos, bool isNET);
