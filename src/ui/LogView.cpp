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

template <typename View>
void appendLogLine(View *view, const QString &line)
{
    QTextCharFormat format;
    const LogLineClass c = ClassifyLogLine(line, view->objectName());
    if (c != LogLineClass::Normal)
        format.setForeground(QColor::fromRgb(QRgb(0xFF000000u | LogLineRgb(c))));
    QTextCursor cursor(view->document());
    cursor.movePosition(QTextCursor::End);
    cursor.beginEditBlock();
    cursor.insertText(line, format);
    cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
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
    appendLogLine(view, line);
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
    view->document()->clear();
    for (const QString &line : lines)
        appendLogLine(view, line);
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
