#pragma once
#include <QString>
#include <QtGlobal>

// The classes of the lines of the program's log views, each with its colour.
enum class LogLineClass { Normal, Error, Information, Warning, Silver, Grey };

// The class of a log line, decided on its text (first match): error,
// information, warning, then silver for "] A," or "] B," and grey for
// "] (case " (grey wins when both occur). "<<<" marks an error only in the
// view named "memServiceLog".
LogLineClass ClassifyLogLine(const QString &line, const QString &viewName);

// The colour of a class as 0xRRGGBB; Normal lines keep the view's own text
// colour and have none (0).
quint32 LogLineRgb(LogLineClass c);
