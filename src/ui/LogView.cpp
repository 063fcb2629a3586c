#include "ui/LogView.h"

#include "foundation/display/LogLineClass.h"
#include "foundation/text/TextLines.h"

#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

namespace {

QTextCharFormat logLineFormat(const QString &line, const QString &viewName)
{
    QTextCharFormat format;
    const LogLineClass c = ClassifyLogLine(line, viewName);
    if (c != LogLineClass::Normal)
        format.setForeground(QColor::fromRgb(QRgb(0xFF000000u | LogLineRgb(c))));
    return format;
}

// Appends the lines at the end of the document in one edit block, each
// ending with a paragraph break that starts in the normal format.
template <typename View>
void appendLogLines(View *view, const QStringList &lines)
{
    QTextCursor cursor(view->document());
    cursor.movePosition(QTextCursor::End);
    cursor.beginEditBlock();
    for (const QString &line : lines) {
        cursor.insertText(line, logLineFormat(line, view->objectName()));
        cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
    }
    cursor.endEditBlock();
}

template <typename View>
void scrollToEnd(View *view)
{
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
}

template <typename View>
void addLogLineTo(View *view, const QString &line, bool scroll)
{
    appendLogLines(view, {line});
    if (scroll)
        scrollToEnd(view);
}

template <typename View>
void putLogTo(View *view, const QString &text, bool replaceAll)
{
    const QStringList lines = SplitTextLines(text);
    if (!replaceAll) {
        const int shown = view->document()->blockCount() - 1;
        for (int i = shown; i < lines.size(); ++i)
            addLogLineTo(view, lines[i], true);
        return;
    }
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    view->setUpdatesEnabled(false);
    // A refilled log keeps no undo steps (they would cost more than the text).
    QTextDocument *doc = view->document();
    const bool undo = doc->isUndoRedoEnabled();
    doc->setUndoRedoEnabled(false);
    doc->clear();
    appendLogLines(view, lines);
    doc->setUndoRedoEnabled(undo);
    view->moveCursor(QTextCursor::Start);
    view->setUpdatesEnabled(true);
    QGuiApplication::restoreOverrideCursor();
}

}  // namespace

void AddLogLine(QTextEdit *view, const QString &line, bool scroll)
{
    addLogLineTo(view, line, scroll);
}

void AddLogLine(QPlainTextEdit *view, const QString &line, bool scroll)
{
    addLogLineTo(view, line, scroll);
}

void PutLog(QTextEdit *view, const QString &text, bool replaceAll)
{
    putLogTo(view, text, replaceAll);
}

void PutLog(QPlainTextEdit *view, const QString &text, bool replaceAll)
{
    putLogTo(view, text, replaceAll);
}
