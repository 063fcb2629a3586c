#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

// Multi-line texts of the shared buffers and stored texts.

// The byte order mark that starts a UTF-8 text file or stored text.
inline const QByteArray kUtf8Bom("\xEF\xBB\xBF", 3);

// The lines of a text split at CR LF, CR or LF. A line break at the very
// end closes the last line: "a\r\nb\r\n" gives two lines, "" gives none.
QStringList SplitTextLines(const QString &text);
// At most count lines from the start of the text, split the same way;
// rest is where the text after them starts (its size when nothing is left).
QStringList SplitFirstTextLines(const QString &text, int count, qsizetype &rest);
// Every line followed by CR LF, the last one included.
QString JoinTextLines(const QStringList &lines);
// The text with every CR and LF replaced by a blank: a value that must
// stay on its one line.
QString OneLineText(const QString &text);
