/*
 * Converts the five filter settings between their structs and the one-line texts that are stored.
 * The Check functions return a message, or an empty text when all is well; the mask and exclusion
 * packers turn that message into a QKError through throwIfError, so a name that would break the
 * syntax is refused before it is written. Reading is less uniform: masks and attributes are taken
 * as they come, while exclusions, sizes and dates raise QKError for a text they cannot take apart.
 */
#include "foundation/stored/FileFilterTexts.h"
#include "foundation/files/PathText.h"
#include "foundation/text/QKError.h"
#include "foundation/text/StrUtils.h"
#include "foundation/text/Validity.h"

namespace {

const QStringList kOperators = {QStringLiteral("<"), QStringLiteral(">"), QStringLiteral("<="),
                                QStringLiteral(">="), QStringLiteral("=")};
const QStringList kSizeUnits = {QStringLiteral("B"), QStringLiteral("KB"), QStringLiteral("MB"), QStringLiteral("GB")};
const QStringList kAgeUnits = {QStringLiteral("H"), QStringLiteral("D")};
// The positions matter: PackExcludedAttr and ParseExcludedAttr match them by index to ReadOnly,
// Hidden and SysFile.
const QStringList kAttrNames = {QStringLiteral("faReadOnly"), QStringLiteral("faHidden"),
                                QStringLiteral("faSysFile")};

bool hasLineBreak(const QString &s) { return s.contains(QLatin1Char('\r')) || s.contains(QLatin1Char('\n')); }

// The first character of chars that text holds, or a null character.
QChar firstOf(const QString &text, const QString &chars)
{
    for (const QChar c : text)
        if (chars.contains(c))
            return c;
    return {};
}

QString syntaxCharacterError(const QString &name, QChar c)
{
    return QStringLiteral("The name \"%1\" holds \"%2\", which file filters use for their own syntax: "
                          "it cannot be written into a filter.")
        .arg(name, c);
}

// "<" + expression + ">" with no further angle bracket inside.
QString checkRegEx(const QString &text)
{
    const QString inner = text.mid(1, text.size() - 2);
    // Three characters are the least that hold an expression: "<a>" passes, "<>" does not.
    if (text.size() < 3 || !IsRegEx(text) || inner.contains(QLatin1Char('<')) || inner.contains(QLatin1Char('>')))
        return QStringLiteral("A regular expression is written \"<\" + expression + \">\" and holds no further "
                              "\"<\" or \">\": \"%1\".")
            .arg(text);
    return {};
}

QString checkNotEmptyOneLine(const QString &text, const char *what)
{
    if (text.trimmed().isEmpty())
        return QStringLiteral("The %1 is empty.").arg(QLatin1String(what));
    if (hasLineBreak(text))
        return QStringLiteral("The %1 must not contain a line break.").arg(QLatin1String(what));
    return {};
}

void throwIfError(const QString &error)
{
    if (!error.isEmpty())
        throw QKError(error);
}

[[noreturn]] void unreadable(const char *what, const QString &text)
{
    throw QKError(QStringLiteral("The %1 filter \"%2\" cannot be read.").arg(QLatin1String(what), text));
}

int boundedNumber(const QString &text, int max, bool &ok)
{
    // Text that is no number, or too large for an int, gives 0 with ok false. A number out of
    // range is still returned, so callers must go by ok and not by the value.
    const int n = text.toInt(&ok);
    ok = ok && n >= 0 && n <= max;
    return n;
}

} // namespace

// ---- Format A

QString NormaliseMaskEntry(const QString &typed)
{
    const QString entry = typed.trimmed();
    // "txt" becomes "*.txt", while ".txt" and "a*" stay as typed. A "?" does not count as a sign
    // of a finished mask: "do?" becomes "*.do?".
    if (entry.isEmpty() || IsRegEx(entry) || firstOf(entry, QStringLiteral("\\/*.")) != QChar())
        return entry;
    return QStringLiteral("*.") + entry;
}

QString CheckMaskEntry(const QString &entry)
{
    QString error = checkNotEmptyOneLine(entry, "mask");
    if (!error.isEmpty())
        return error;
    // Tested before the regular expression, because ParseMasks splits at every ";", even between
    // angle brackets: "<a;b>" would come back as two entries.
    if (entry.contains(QLatin1Char(';')))
        return syntaxCharacterError(entry, QLatin1Char(';'));
    if (entry.startsWith(QLatin1Char('<')))
        return checkRegEx(entry);
    if (const QChar c = firstOf(entry, QStringLiteral("<>")); c != QChar())
        return syntaxCharacterError(entry, c);
    return {};
}

QString PackMasks(const TMaskList &masks)
{
    // The global choice wins: Except and Entries are not written then.
    if (masks.UseGlobal)
        return QStringLiteral("@");
    QStringList kept;
    for (const QString &entry : masks.Entries) {
        if (entry.trimmed().isEmpty() || entry.trimmed() == QLatin1String("*.*"))
            continue;
        throwIfError(CheckMaskEntry(entry));
        kept << entry;
    }
    // Without a kept entry the "-:" is left out as well, so the result is the text for all files
    // whatever Except says.
    if (kept.isEmpty())
        return {};
    return (masks.Except ? QStringLiteral("-:") : QString()) + kept.join(QLatin1Char(';'));
}

TMaskList ParseMasks(const QString &text)
{
    TMaskList masks;
    if (text == QLatin1String("@")) {
        masks.UseGlobal = true;
        return masks;
    }
    QString list = text;
    // The prefix must go before the split, or it would stick to the first mask. "-:*.tmp;*.bak"
    // gives Except with the entries "*.tmp" and "*.bak".
    if (list.startsWith(QLatin1String("-:"))) {
        masks.Except = true;
        list.remove(0, 2);
    }
    for (const QString &entry : list.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        masks.Entries << entry;
    return masks;
}

// ---- Format B

QString PackExcludedAttr(const TExcludedAttr &attr)
{
    QStringList names;
    const bool ticked[] = {attr.ReadOnly, attr.Hidden, attr.SysFile};
    for (int i = 0; i < 3; ++i)
        if (ticked[i])
            names << kAttrNames.at(i);
    return names.join(QLatin1Char(';'));
}

TExcludedAttr ParseExcludedAttr(const QString &text)
{
    // A plain substring search, so order and separators do not matter: "faSysFile;faHidden" sets
    // Hidden and SysFile.
    return {text.contains(kAttrNames.at(0)), text.contains(kAttrNames.at(1)), text.contains(kAttrNames.at(2))};
}

// ---- Format C

QString CheckExcludedPath(const QString &relativePath, QChar separator)
{
    QString error = checkNotEmptyOneLine(relativePath, "path");
    if (!error.isEmpty())
        return error;
    if (relativePath.startsWith(separator))
        return QStringLiteral("The path \"%1\" must be relative to the source folder.").arg(relativePath);
    // Checked element by element so that the message names the one at fault: "docs\a*b" reports
    // "a*b". A path is meant literally, hence "*" and "?" are refused here but allowed in
    // CheckExcludedMask.
    for (const QString &name : relativePath.split(separator))
        if (const QChar c = firstOf(name, QStringLiteral("|<>*?")); c != QChar())
            return syntaxCharacterError(name, c);
    return {};
}

QString CheckExcludedMask(const QString &text)
{
    QString error = checkNotEmptyOneLine(text, "mask");
    if (!error.isEmpty())
        return error;
    if (text.startsWith(QLatin1Char('<')))
        return checkRegEx(text);
    if (const QChar c = firstOf(text, QStringLiteral("|<>")); c != QChar())
        return syntaxCharacterError(text, c);
    return {};
}

int AddExcludedObject(QList<TExcludedObject> &entries, const TExcludedObject &entry, QChar separator)
{
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const QString &there = entries.at(i).Text;
        // The separator is added before the prefix test so that "docs" covers "docs\a" but not
        // "docs2". The types of the two entries are not compared.
        if (entry.Text.compare(there, Qt::CaseInsensitive) == 0
            || entry.Text.startsWith(there + separator, Qt::CaseInsensitive))
            return int(i);
    }
    // Regular expressions carry the folder type too, but name no folder whose contents could be
    // dropped.
    const bool isFolder = (entry.Type == eoFolder || entry.Type == eoRemoteFolder) && !IsRegEx(entry.Text);
    if (isFolder)
        entries.removeIf([&](const TExcludedObject &e) {
            return e.Text.startsWith(entry.Text + separator, Qt::CaseInsensitive);
        });
    entries.append(entry);
    // Taken after the removal, which shifts positions: adding the folder "docs" to "docs\a",
    // "pics", "docs\b" leaves "pics", "docs" and gives 1. Indexes a caller kept from before may no
    // longer fit.
    return int(entries.size() - 1);
}

QString PackExcludedObjects(const TExcludedObjects &objects)
{
    if (objects.NoSubfolders)
        return QStringLiteral("-1");
    QStringList items;
    for (const TExcludedObject &e : objects.Entries) {
        if (e.Type < eoFolder || e.Type > eoRemoteFile)
            throw QKError(QStringLiteral("Unknown type of an excluded object: %1").arg(e.Type));
        // An entry does not tell a path from a mask, so both go through the mask check, which lets
        // wildcards pass.
        throwIfError(IsRegEx(e.Text) ? checkRegEx(e.Text) : CheckExcludedMask(e.Text));
        items << QString::number(e.Type) + QLatin1Char(':') + e.Text;
    }
    return items.join(QLatin1Char('|'));
}

TExcludedObjects ParseExcludedObjectsText(const QString &text)
{
    TExcludedObjects objects;
    // Must be recognised first: "-1" has no ":" and is not an entry of the list form.
    if (text == QLatin1String("-1")) {
        objects.NoSubfolders = true;
        return objects;
    }
    if (text.isEmpty())
        return objects;
    QStringList items;
    ParseExcludedObjects(text, QLatin1Char('|'), items);
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QString &item = items.at(i);
        bool ok = false;
        const int type = item.section(QLatin1Char(':'), 0, 0).toInt(&ok);
        // The ":" is tested separately because a bare "1" would also read as a valid type.
        if (!ok || !item.contains(QLatin1Char(':')))
            throw QKError(QStringLiteral("obj_type: i=%1, path=%2, FF.ExcludedObjects=%3").arg(i).arg(item, text));
        // Skips one digit and the ":", which relies on the one-digit types 1 to 4 that
        // PackExcludedObjects writes. Later colons belong to the text: "1:a:b" gives "a:b".
        objects.Entries.append({type, item.mid(2)});
    }
    return objects;
}

// ---- Format D

QString PackSizeFilter(const TSizeFilter &size)
{
    if (!kOperators.contains(size.Op) || size.Value < 0 || size.Value > 99999 || !kSizeUnits.contains(size.Unit))
        throw QKError(QStringLiteral("A size filter needs an operator of < > <= >= =, a number 0-99999 and a unit "
                                     "of B KB MB GB: \"%1 %2 %3\".")
                          .arg(size.Op)
                          .arg(size.Value)
                          .arg(size.Unit));
    // Operator ">=", value 10 and unit "MB" give ">= 10 MB"; ReadSizeFilter depends on the single
    // blanks.
    return size.Op + QLatin1Char(' ') + QString::number(size.Value) + QLatin1Char(' ') + size.Unit;
}

bool ReadSizeFilter(const QString &text, TSizeFilter &size)
{
    // Cleared before anything else, so an empty text leaves no values of an earlier filter behind.
    size = {};
    if (text.isEmpty())
        return false;
    bool ok = false;
    size.Op = text.section(QLatin1Char(' '), 0, 0);
    size.Value = boundedNumber(text.section(QLatin1Char(' '), 1, 1), 99999, ok);
    // Takes all that is left, so surplus words make the unit unknown and the text is refused: ">=
    // 10 MB x" gives the unit "MB x".
    size.Unit = text.section(QLatin1Char(' '), 2);
    if (!ok || !kOperators.contains(size.Op) || !kSizeUnits.contains(size.Unit))
        unreadable("size", text);
    return true;
}

// ---- Format E

QString PackDateFilter(const TDateFilter &date)
{
    const QString kind = date.IsModif ? QStringLiteral("modif;") : QStringLiteral("create;");
    const bool opOk = kOperators.contains(date.Op);
    // A kind whose values fail its test leaves the switch and reaches the throw below, as does an
    // unknown kind. The latest-date kind needs no operator, value or unit.
    switch (date.Kind) {
    case dfMaxDate:
        return kind + QStringLiteral("maxdate");
    case dfDate:
        if (opOk && date.Value >= 0)
            return kind + QStringLiteral("date:") + date.Op + QLatin1Char(' ') + QString::number(date.Value);
        break;
    case dfAge:
        if (opOk && date.Value >= 0 && date.Value <= 999 && kAgeUnits.contains(date.Unit))
            return kind + QStringLiteral("age:") + date.Op + QLatin1Char(' ') + QString::number(date.Value)
                   + QLatin1Char(' ') + date.Unit;
        break;
    }
    throw QKError(QStringLiteral("A date filter needs an operator of < > <= >= =, and for an age a number 0-999 "
                                 "with the unit H or D: \"%1 %2 %3\".")
                      .arg(date.Op)
                      .arg(date.Value)
                      .arg(date.Unit));
}

bool ReadDateFilter(const QString &text, TDateFilter &date)
{
    date = {};
    if (text.isEmpty())
        return false;
    // Any other beginning is read as creation time.
    date.IsModif = text.startsWith(QLatin1String("modif"));
    const QString condition = text.section(QLatin1Char(';'), 1);
    // For "modif;age:< 30 D" the condition is "age:< 30 D" and parts is "< 30 D", which splits
    // into operator "<", value 30 and unit "D".
    const QString parts = condition.section(QLatin1Char(':'), 1);
    bool ok = false;
    // Settled before the operator is read, because this condition has none and would fail the
    // final test.
    if (condition == QLatin1String("maxdate")) {
        date.Kind = dfMaxDate;
        return true;
    }
    date.Op = parts.section(QLatin1Char(' '), 0, 0);
    if (condition.startsWith(QLatin1String("date"))) {
        date.Kind = dfDate;
        // The whole remainder must be a number, so a date followed by a unit is refused; the upper
        // bound is simply that of an int.
        date.Value = boundedNumber(parts.section(QLatin1Char(' '), 1), INT_MAX, ok);
    } else if (condition.startsWith(QLatin1String("age"))) {
        date.Kind = dfAge;
        date.Value = boundedNumber(parts.section(QLatin1Char(' '), 1, 1), 999, ok);
        date.Unit = parts.section(QLatin1Char(' '), 2);
        ok = ok && kAgeUnits.contains(date.Unit);
    }
    // A condition of no known kind ends here too, since ok is still false.
    if (!ok || !kOperators.contains(date.Op))
        unreadable("date", text);
    return true;
}

void ClearFileObjectFilters(TSourceData &object)
{
    object.FF = TFileFilters{};
    // Has to follow the reset above, which would otherwise overwrite it.
    object.FF.IsEmptyFoldersEnabled = true;
    object.FF_st.clear();
}
