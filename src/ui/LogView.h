#pragma once
#include <QString>

class QPlainTextEdit;
class QTextEdit;

// The program's log views: text views that show a log line by line, each
// line in the colour of its class (ClassifyLogLine, by the view's object
// name). Lines go in as plain text, never as markup; every line ends with
// a paragraph break, so a view of n lines holds n + 1 blocks.

// Appends one line; with scroll the view then shows its end.
void AddLogLine(QTextEdit *view, const QString &line, bool scroll);
void AddLogLine(QPlainTextEdit *view, const QString &line, bool scroll);

// Shows a log text. With replace all the view is emptied and filled again
// (the caret at the start); without, only the lines beyond those already
// shown are added, each scrolled to, so that a growing log is followed.
void PutLog(QTextEdit *view, const QString &text, bool replaceAll);
void PutLog(QPlainTextEdit *view, const QString &text, bool replaceAll);
