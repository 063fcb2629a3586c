#pragma once
#include <QByteArrayView>
#include <QChar>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <cstring>

// Small text helpers shared by every part of the program.
// Positions and counts are in UTF-16 characters, as QString counts them.

// Conditional choice: a when the condition holds, else b.
template <typename T>
T MyIIF(bool condition, const T &a, const T &b)
{
    return condition ? a : b;
}
inline QString MyIIF(bool condition, const QString &a, const QString &b) { return condition ? a : b; }

// The first or last n characters; empty for n <= 0.
QString LeftStr(const QString &text, int n);
QString RightStr(const QString &text, int n);
// The part before the first separator, removed from text together with the
// separator. Without a separator the piece is empty and text stays as it is.
QString LeftStrCut(QString &text, const QString &separator);

// An SQL string literal: quoted, every "'" doubled.
QString InQuote(const QString &text);
// "0" in front of a one-character text (two-digit date parts).
QString norm(const QString &text);
QString Replicate(const QString &text, int n);
// Blanks appended until the text is width characters long.
QString AddSpaces(const QString &text, int width);
QString DeleteAmpersand(const QString &text);
// "[x]" -> "x"; any other text unchanged.
QString DeleteBrackets(const QString &text);
// Appends an element to a comma list: a non-empty list first gets "," + prefix.
void AddElem(QString &list, const QString &element, const QString &prefix);
int SymbolsCountInString(const QString &text, QChar character);
// True when every character is below 128 (an empty text too).
bool IsLatinString(const QString &text);
// mode "LOWER" or "UPPER": the first character lower- or upper-cased.
QString FirstLetterCase(const QString &text, const QString &mode);
// The name prefix of a backup naming template made from a task name:
// trimmed, blanks and characters that cannot stand in a file name turned
// into "_", then "_" appended.
QString GetPrefix(const QString &taskName);
// Wraps a long text: from the start of each line, the first blank at or
// after width characters becomes a CR LF.
QString FormatTextPerenoss(const QString &text, int width);

// Splits text at every separator (one or more characters). "a;b;" gives
// a, b and an empty piece; ";" gives two empty pieces; "" an empty list.
void MyParseString(const QString &text, const QString &separator, QStringList &list);

// For English only (current language "en", or no translation engine):
// n = 1 removes every "(s)", any other n turns it into "s".
void ForceEN(qint64 n, QString &text);

// True when a catalogue field's text is "1" (flags are stored as 1 and 0).
bool IsFieldTrue(const QVariant &field);

// True when every byte is below 0x80 (eight bytes at a time: long texts
// come here).
inline bool IsAsciiBytes(QByteArrayView bytes)
{
    const char *data = bytes.data();
    const qsizetype size = bytes.size();
    quint64 bits = 0;
    qsizetype i = 0;
    for (; i + 8 <= size; i += 8) {
        quint64 word;
        std::memcpy(&word, data + i, 8);
        bits |= word;
    }
    for (; i < size; ++i)
        bits |= quint8(data[i]);
    return (bits & 0x8080808080808080ULL) == 0;
}
