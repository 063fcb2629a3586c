/*
 * Cuts, pads, quotes, splits and wraps strings for names, lists, SQL and messages. The functions
 * keep no state: most return a changed copy, while LeftStrCut, AddElem, MyParseString and ForceEN
 * write into an argument of the caller. GetPrefix relies on IsValidSymbol for file name
 * characters, and ForceEN asks the registered translation engine for the current language.
 */
#include "foundation/text/StrUtils.h"
#include "foundation/text/ErrorContext.h"
#include "foundation/text/QKError.h"
#include "foundation/text/Translate.h"
#include "foundation/text/Validity.h"

QString LeftStr(const QString &text, int n) { return n <= 0 ? QString() : text.left(n); }

QString RightStr(const QString &text, int n) { return n <= 0 ? QString() : text.right(n); }

QString LeftStrCut(QString &text, const QString &separator)
{
    // An empty separator counts as not found; indexOf would report it at 0. From "a=b=c" with "="
    // the piece is "a" and "b=c" remains.
    const qsizetype pos = separator.isEmpty() ? -1 : text.indexOf(separator);
    if (pos < 0)
        return {};
    const QString piece = text.left(pos);
    text.remove(0, pos + separator.size());
    return piece;
}

QString InQuote(const QString &text)
{
    QString s = text;
    // Doubling comes before the outer quotes are added, so those stay single: it's becomes
    // 'it''s'.
    s.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + s + QLatin1Char('\'');
}

QString norm(const QString &text) { return text.size() == 1 ? QLatin1Char('0') + text : text; }

QString Replicate(const QString &text, int n) { return n <= 0 ? QString() : text.repeated(n); }

QString AddSpaces(const QString &text, int width)
{
    return text.size() >= width ? text : text + QString(width - text.size(), QLatin1Char(' '));
}

QString DeleteAmpersand(const QString &text)
{
    QString s = text;
    s.remove(QLatin1Char('&'));
    return s;
}

QString DeleteBrackets(const QString &text)
{
    if (text.size() >= 2 && text.startsWith(QLatin1Char('[')) && text.endsWith(QLatin1Char(']')))
        return text.mid(1, text.size() - 2);
    return text;
}

void AddElem(QString &list, const QString &element, const QString &prefix)
{
    // The first element gets no prefix: "a", then "b" with prefix "t.", gives "a,t.b". An empty
    // first element leaves the list empty, so the next one counts as first again.
    if (!list.isEmpty())
        list += QLatin1Char(',') + prefix;
    list += element;
}

int SymbolsCountInString(const QString &text, QChar character) { return int(text.count(character)); }

bool IsLatinString(const QString &text)
{
    for (QChar c : text)
        if (c.unicode() >= 128)
            return false;
    return true;
}

QString FirstLetterCase(const QString &text, const QString &mode)
{
    if (text.isEmpty())
        return text;
    QString s = text;
    // The mode is compared case-sensitively, and any other mode returns the text unchanged.
    if (mode == QLatin1String("LOWER"))
        s[0] = s.at(0).toLower();
    else if (mode == QLatin1String("UPPER"))
        s[0] = s.at(0).toUpper();
    return s;
}

QString GetPrefix(const QString &taskName)
{
    // The prefix becomes part of backup file names: a character that a file
    // name cannot hold is turned into "_" like a blank. An apostrophe is a
    // valid name character and stays; SQL quoting is InQuote's business.
    QString s = taskName.trimmed();
    // Control characters need their own test because IsValidSymbol lets them through. "My task: 1"
    // ends up as "My_task__1_", and a blank name as "_".
    for (QChar &c : s)
        if (c == QLatin1Char(' ') || !IsValidSymbol(c) || c.unicode() < 32)
            c = QLatin1Char('_');
    return s + QLatin1Char('_');
}

QString FormatTextPerenoss(const QString &text, int width)
{
    QString s = text;
    qsizetype start = 0;
    for (;;) {
        // The search starts width characters into the line, so a line can grow longer than width:
        // with width 5, "aaa bbb ccc ddd" breaks after "bbb", at 7. A negative width counts as 0.
        const qsizetype blank = s.indexOf(QLatin1Char(' '), start + qMax(0, width));
        // A blank that is the very last character is kept, or the text would end in an empty line.
        if (blank < 0 || blank >= s.size() - 1)
            break;
        s.replace(blank, 1, QStringLiteral("\r\n"));
        // CR LF takes two characters where the blank took one, so the next line starts at blank +
        // 2.
        start = blank + 2;
    }
    return s;
}

void MyParseString(const QString &text, const QString &separator, QStringList &list)
{
    try {
        // The list is emptied before text is read, so text must not refer to one of its elements.
        list.clear();
        // Pieces are taken by position: one pass over the text.
        qsizetype from = 0;
        if (!separator.isEmpty()) {
            for (qsizetype pos; (pos = text.indexOf(separator, from)) >= 0; from = pos + separator.size())
                list.append(text.mid(from, pos - from));
        }
        const QString rest = text.mid(from);
        // For a text that is not empty the last piece is added even when empty, which gives "a;"
        // its second piece. With an empty separator the whole text is the one piece.
        if (!rest.isEmpty() || !text.isEmpty())
            list.append(rest);
    } catch (...) {
        SetHiddenText(QStringLiteral("MyParseString: st=") + text + QStringLiteral(", separ=") + separator);
        throw;
    }
}

void ForceEN(qint64 n, QString &text)
{
    ITranslationEngine *engine = TranslationEngine();
    if (engine && engine->CurrentLangID() != QLatin1String("en"))
        return;
    text.replace(QLatin1String("(s)"), n == 1 ? QString() : QStringLiteral("s"));
}

// An integer 1 passes as well, but a bool variant reads as "true" and does not; a null field is
// false.
bool IsFieldTrue(const QVariant &field) { return field.toString() == QLatin1String("1"); }
