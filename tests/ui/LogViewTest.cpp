// Log views: coloured lines, plain text, following a growing log.
#include "support/QtPrinters.h"
#include "support/TestShots.h"
#include "ui/LogView.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextEdit>
#include <gtest/gtest.h>

namespace {

// Reads the colour of the line's first piece of text, so the line must not be empty. The mask
// drops the alpha byte: opaque red 0xFFFF0000 becomes 0xFF0000.
QRgb logLineColour(QTextDocument *doc, int line)
{
    const QTextBlock block = doc->findBlockByNumber(line);
    return block.begin().fragment().charFormat().foreground().color().rgb() & 0xFFFFFFu;
}

// Asks whether a colour was set at all. foreground() gives a brush even when none was set, so the
// colour alone could not tell a plain line from a coloured one.
bool logLineHasOwnColour(QTextDocument *doc, int line)
{
    return doc->findBlockByNumber(line).begin().fragment().charFormat().hasProperty(QTextFormat::ForegroundBrush);
}

}  // namespace

TEST(LogView, LinesInTheirColoursAsPlainText)
{
    QTextEdit view;
    // The name decides how "<<<" lines are coloured, so it is set before the log is put in.
    view.setObjectName(QStringLiteral("memServiceLog"));
    view.resize(520, 200);
    PutLog(&view,
           QStringLiteral("<b>Info: started</b>\r\n<<< service stopped\r\n[10:00] A, <i>file</i>.txt\r\n"
                          "plain &amp; line\r\nWarning: late\r\n"),
           true);
    QTextDocument *doc = view.document();
    // Each "\r\n" turns into a single line break, and tags and "&amp;" come out as typed, so the
    // log text is not read as HTML.
    EXPECT_EQ(doc->toPlainText(), QStringLiteral("<b>Info: started</b>\n<<< service stopped\n[10:00] A, <i>file</i>.txt\n"
                                                 "plain &amp; line\nWarning: late\n"));
    EXPECT_EQ(logLineColour(doc, 0), 0x0000B4u);
    EXPECT_EQ(logLineColour(doc, 1), 0xFF0000u);
    EXPECT_EQ(logLineColour(doc, 2), 0xC0C0C0u);
    EXPECT_FALSE(logLineHasOwnColour(doc, 3));
    EXPECT_EQ(logLineColour(doc, 4), 0x8C0199u);
    EXPECT_EQ(view.textCursor().position(), 0);
    view.show();
    EXPECT_TRUE(SaveTestShot(&view, QStringLiteral("memServiceLog")));

    // "<<<" is an error only in the service log.
    QPlainTextEdit other;
    other.setObjectName(QStringLiteral("memLog"));
    AddLogLine(&other, QStringLiteral("<<< service stopped"), false);
    EXPECT_FALSE(logLineHasOwnColour(other.document(), 0));
}

TEST(LogView, AGrowingLogAddsOnlyNewLines)
{
    QPlainTextEdit view;
    view.resize(300, 60);
    PutLog(&view, QStringLiteral("\r\nfirst\r\n"), false);
    // The caller passes the whole log again. It starts with the text already shown, so just the
    // rest is added and "first" appears once.
    PutLog(&view, QStringLiteral("\r\nfirst\r\nError: second\r\n"), false);
    EXPECT_EQ(view.document()->toPlainText(), QStringLiteral("\nfirst\nError: second\n"));
    EXPECT_EQ(logLineColour(view.document(), 2), 0xFF0000u);

    // Forty lines cannot fit into a view 60 pixels high, so there is something to scroll.
    for (int i = 0; i < 40; ++i)
        AddLogLine(&view, QStringLiteral("line %1").arg(i), true);
    EXPECT_EQ(view.verticalScrollBar()->value(), view.verticalScrollBar()->maximum());
    // With a maximum of 0 the check above would hold without any scrolling, so this one makes it
    // count.
    EXPECT_GT(view.verticalScrollBar()->maximum(), 0);

    // This text does not continue the one on show, as when a log starts afresh, so it replaces
    // everything.
    PutLog(&view, QStringLiteral("only\r\n"), true);
    EXPECT_EQ(view.document()->toPlainText(), QStringLiteral("only\n"));
}
