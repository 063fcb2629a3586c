#pragma once
#include <QString>
#include <initializer_list>

// A UTF-8 literal as a QString: Cyrillic and other text in the case tables.
inline QString u8(const char *s) { return QString::fromUtf8(s); }

// UTF-8 lines as a stored text: each line ends with CR LF.
inline QString CrlfLines(std::initializer_list<const char *> lines)
{
    QString text;
    for (const char *line : lines)
        text += QString::fromUtf8(line) + QStringLiteral("\r\n");
    return text;
}
