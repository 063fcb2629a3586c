/*
 * Fills text views with coloured log lines and turns web addresses in them into links. PutLog
 * either refills the view through appendLogLines or adds the missing lines one by one through
 * addLogLineTo, which AddLogLine uses as well. Each line gets its format from its class and goes
 * in through insertLogLine; the first link found makes the view listen for clicks. The number of
 * paragraphs in the document is the only record of how many lines are shown.
 */
#include "ui/LogView.h"

#include "foundation/display/LogLineClass.h"
#include "foundation/system/Launch.h"
#include "foundation/text/TextLines.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <functional>

namespace {

QTextCharFormat logLineFormat(const QString &line, const QString &viewName)
{
    QTextCharFormat format;
    const LogLineClass c = ClassifyLogLine(line, viewName);
    // A normal line gets no colour of its own and so follows the view's palette.
    if (c != LogLineClass::Normal)
        format.setForeground(QColor::fromRgb(QRgb(0xFF000000u | LogLineRgb(c))));
    return format;
}

// Opens the web address under a click in a log view. OpenURLInBrowser
// itself refuses anything but http and https.
class LogLinkOpener : public QObject {
public:
    LogLinkOpener(QObject *parent, std::function<QString(QPoint)> anchorAt)
        : QObject(parent), anchorAt_(std::move(anchorAt)) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonRelease) {
            auto *mouse = static_cast<QMouseEvent *>(event);
            if (mouse->button() == Qt::LeftButton) {
                const QString href = anchorAt_(mouse->position().toPoint());
                if (!href.isEmpty()) {
                    OpenURLInBrowser(href);
                    // Consumes the release, so the view itself does not handle a click that opened
                    // an address.
                    return true;
                }
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<QString(QPoint)> anchorAt_;
};

// A template because QTextEdit and QPlainTextEdit both have anchorAt but share no base class that
// declares it.
template <typename View>
void enableLogLinks(View *view)
{
    if (view->viewport()->template findChild<LogLinkOpener *>(QString(), Qt::FindDirectChildrenOnly))
        return;
    // The viewport receives the mouse events, in the coordinates anchorAt expects. As its child
    // the opener is freed with it.
    auto *opener = new LogLinkOpener(view->viewport(), [view](QPoint p) { return view->anchorAt(p); });
    view->viewport()->installEventFilter(opener);
}

// Inserts a line; in a line with a web address ("http" and "://") every
// address becomes a link (inserted as a text with a link format, never as
// markup).
void insertLogLine(QTextCursor &cursor, const QString &line, const QTextCharFormat &format, bool &hasLinks)
{
    // A cheap test that spares lines without an address the regular expression.
    if (!(line.contains(QLatin1String("http")) && line.contains(QLatin1String("://")))) {
        cursor.insertText(line, format);
        return;
    }
    static const QRegularExpression address(QStringLiteral("https?://[^\\s<>\"]+"),
                                            QRegularExpression::CaseInsensitiveOption);
    // The end of the text inserted so far. With an address at 4 to 20, characters 0 to 3 go in
    // plain, 4 to 19 as a link, and the rest from 20 after the loop.
    qsizetype at = 0;
    for (auto it = address.globalMatch(line); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        cursor.insertText(line.mid(at, m.capturedStart() - at), format);
        // Starts from the line's format, so a link keeps the colour of its line.
        QTextCharFormat link = format;
        link.setAnchor(true);
        link.setAnchorHref(m.captured());
        link.setFontUnderline(true);
        cursor.insertText(m.captured(), link);
        at = m.capturedEnd();
        hasLinks = true;
    }
    cursor.insertText(line.mid(at), format);
}

// Appends the lines at the end of the document in one edit block, each
// ending with a paragraph break that starts in the normal format.
template <typename View>
void appendLogLines(View *view, const QStringList &lines)
{
    QTextCursor cursor(view->document());
    cursor.movePosition(QTextCursor::End);
    // One edit block lets the document update once for all the lines instead of after each
    // insertion.
    cursor.beginEditBlock();
    bool hasLinks = false;
    for (const QString &line : lines) {
        insertLogLine(cursor, line, logLineFormat(line, view->objectName()), hasLinks);
        // The empty formats keep the colour or link of this line from running into the next.
        cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
    }
    cursor.endEditBlock();
    if (hasLinks)
        enableLogLinks(view);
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
        // The last block is the empty one after the final break: 4 blocks mean 3 lines, so a text
        // of 5 lines adds those at 3 and 4. Shown lines are not compared, so the text must
        // continue the one in the view; a shorter one adds nothing.
        const int shown = view->document()->blockCount() - 1;
        for (int i = shown; i < lines.size(); ++i)
            addLogLineTo(view, lines[i], true);
        return;
    }
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // Painting is off until the refill is done, so the half-filled view is not drawn.
    view->setUpdatesEnabled(false);
    // A refilled log keeps no undo steps (they would cost more than the text).
    QTextDocument *doc = view->document();
    const bool undo = doc->isUndoRedoEnabled();
    doc->setUndoRedoEnabled(false);
    // Leaves one empty block, which the first line fills; the count of n + 1 blocks rests on this.
    doc->clear();
    appendLogLines(view, lines);
    doc->setUndoRedoEnabled(undo);
    view->moveCursor(QTextCursor::Start);
    view->setUpdatesEnabled(true);
    QGuiApplication::restoreOverrideCursor();
}

}  // namespace

// The four public functions only pick the view type, since the templates are local to this file.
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
