/*
 * Turns the stored filter texts of a source object into one readable line, and converts masks
 * between a memo and a ";"-list. GetFF_st hands each non-empty text to its own helper and joins
 * the results; the size and date helpers first split their text with ParseSize and ParseDate. The
 * masks helper may call GlobalMasks, which asks the function last given to SetGlobalMasksSource,
 * so that function has to be installed before a filter with "@" is displayed.
 */
#include "foundation/stored/FilterDisplay.h"
#include "foundation/files/PathText.h"
#include "foundation/text/ErrorContext.h"
#include "foundation/text/LDateTime.h"
#include "foundation/text/NumberUtils.h"
#include "foundation/text/QKError.h"
#include "foundation/text/StrUtils.h"
#include "foundation/text/Translate.h"
#include "foundation/text/Validity.h"

namespace {

std::function<QString()> &globalMasksSource()
{
    // Built on the first call, so a source can be installed even while static objects of other
    // files are still being constructed.
    static std::function<QString()> source;
    return source;
}

const QString kBlank = QStringLiteral(" ");

QString masksPart(QString masks)
{
    // "@" is replaced before the prefix test, so global masks that begin with "-:" are shown as an
    // exception too.
    if (masks == QLatin1String("@"))
        masks = GlobalMasks();
    const bool except = masks.startsWith(QLatin1String("-:"));
    if (except)
        masks.remove(0, 2);
    // Tested once "-:" is gone, on the bare masks; the first and last characters are then dropped
    // from the display.
    if (IsRegEx(masks))
        masks = masks.mid(1, masks.size() - 2);
    // "-:*.doc;*.xls" gives the word for "except" followed by "*.doc; *.xls".
    return Tr(QStringLiteral("[116]Маски")) + QStringLiteral(": ")
           + (except ? Tr(QStringLiteral("[167]кроме")) + kBlank : QString())
           + masks.replace(QLatin1Char(';'), QStringLiteral("; "));
}

QString excludedObjectsPart(const QString &excluded)
{
    // "-1" is a value of its own and no "|"-list, so it must be caught before the parsing below.
    if (excluded == QLatin1String("-1"))
        return Tr(QStringLiteral("[484]Без подпапок"));
    QStringList items;
    ParseExcludedObjects(excluded, QLatin1Char('|'), items);
    for (QString &item : items)
        item.remove(0, 2); // the type and ":"
    return Tr(QStringLiteral("[115]Подпапки/файлы")) + QStringLiteral(": ") + Tr(QStringLiteral("[167]кроме")) + kBlank
           + items.join(QStringLiteral("; "));
}

QString attributesPart(QString attr)
{
    // The names are replaced wherever they stand in the list; a name other than these three is
    // shown as stored.
    attr.replace(QLatin1String("faReadOnly"), Tr(QStringLiteral("[883]Только чтение")));
    attr.replace(QLatin1String("faHidden"), Tr(QStringLiteral("[884]Скрытые")));
    attr.replace(QLatin1String("faSysFile"), Tr(QStringLiteral("[885]Системные")));
    return Tr(QStringLiteral("[861]Атрибуты")) + QStringLiteral(": ") + Tr(QStringLiteral("[167]кроме"))
           + QStringLiteral(" \"") + attr.replace(QLatin1Char(';'), QStringLiteral(", ")) + QLatin1Char('"');
}

QString sizePart(const QString &size)
{
    QString op, value, unit;
    ParseSize(size, op, value, unit);
    // Stays empty for a unit other than the four below; the operator and value are still shown.
    QString unitWord;
    if (unit == QLatin1String("B"))
        unitWord = Tr(QStringLiteral("[787]байт"));
    else if (unit == QLatin1String("KB"))
        unitWord = Tr(QStringLiteral("[251]Кб"));
    else if (unit == QLatin1String("MB"))
        unitWord = Tr(QStringLiteral("[392]Mб"));
    else if (unit == QLatin1String("GB"))
        unitWord = Tr(QStringLiteral("[811]Гб"));
    return Tr(QStringLiteral("[173]Размер")) + kBlank + op + kBlank + value + kBlank + unitWord;
}

QString datePart(const QString &date)
{
    bool isModif = false;
    QString kind, op, value, unit;
    ParseDate(date, isModif, kind, op, value, unit);
    if (kind == QLatin1String("age")) {
        QString unitWord;
        if (unit == QLatin1String("H"))
            unitWord = Tr(QStringLiteral("[527]часов"));
        else if (unit == QLatin1String("D"))
            unitWord = Tr(QStringLiteral("[332]дней"));
        return Tr(QStringLiteral("[147]Файлы, у которых возраст")) + kBlank + op + kBlank + value + kBlank + unitWord;
    }
    if (kind == QLatin1String("date")) {
        const int day = MyStrToInt(value);
        return Tr(QStringLiteral("[236]Файлы, у которых дата")) + kBlank + op + kBlank + LDateToStr(true, day);
    }
    if (kind == QLatin1String("maxdate"))
        return Tr(QStringLiteral("[242]Один файл, у которого максимальная дата"));
    // An unknown condition gives an empty text, not an error.
    return {};
}

} // namespace

void SetGlobalMasksSource(std::function<QString()> source) { globalMasksSource() = std::move(source); }

QString GlobalMasks()
{
    // The source is asked at each call and nothing is cached, so a changed setting shows at once.
    // The test is needed because calling an empty std::function throws.
    const auto &source = globalMasksSource();
    return source ? source() : QString();
}

QString GetMaskStr(const QStringList &memo)
{
    QString list;
    for (const QString &line : memo) {
        // Trimming serves the test only; a kept line goes into the list with its own blanks.
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed == QLatin1String("*.*"))
            continue;
        // Testing the list, not the line's position, keeps skipped lines from leaving stray
        // separators: "*.doc", "", "*.xls" gives "*.doc;*.xls".
        if (!list.isEmpty())
            list += QLatin1Char(';');
        list += line;
    }
    return list;
}

void SetMaskMemo(QStringList &memo, const QString &maskList)
{
    try {
        memo.clear();
        MyParseString(maskList, QStringLiteral(";"), memo);
    } catch (...) {
        // The list goes into the error context and the same exception travels on; the memo has
        // already lost its old lines by then.
        SetHiddenText(QStringLiteral("SetMaskMemo: mask_str=") + maskList);
        throw;
    }
}

void ParseSize(const QString &size, QString &op, QString &value, QString &unit)
{
    // A working copy, because each cut shortens it: "< 100 MB" becomes "100 MB", then "MB", which
    // is left as the unit.
    QString rest = size;
    op = LeftStrCut(rest, kBlank);
    value = LeftStrCut(rest, kBlank);
    unit = rest;
}

void ParseDate(const QString &date, bool &isModif, QString &kind, QString &op, QString &value, QString &unit)
{
    isModif = date.startsWith(QLatin1String("modif"));
    // Each kind fills only some of the outputs, so all are emptied first and no value of an
    // earlier call survives.
    kind.clear();
    op.clear();
    value.clear();
    unit.clear();
    QString rest = date;
    // Without a ";" indexOf gives -1 and nothing is removed, so the whole text is then read as the
    // condition.
    rest.remove(0, rest.indexOf(QLatin1Char(';')) + 1);
    if (rest == QLatin1String("maxdate")) {
        kind = rest;
    } else if (rest.startsWith(QLatin1String("date"))) {
        kind = QStringLiteral("date");
        // "date:>= 45000" is cut to ">= 45000"; without a ":" the word itself would stay in front.
        rest.remove(0, rest.indexOf(QLatin1Char(':')) + 1);
        op = LeftStrCut(rest, kBlank);
        value = rest;
    } else if (rest.startsWith(QLatin1String("age"))) {
        kind = QStringLiteral("age");
        rest.remove(0, rest.indexOf(QLatin1Char(':')) + 1);
        op = LeftStrCut(rest, kBlank);
        value = LeftStrCut(rest, kBlank);
        unit = rest;
    }
}

QString GetFF_st(const QString &masks, const QString &excludedObjects, const QString &excludedAttr,
                 const QString &size, const QString &date)
{
    QStringList parts;
    if (!masks.isEmpty())
        parts << masksPart(masks);
    if (!excludedObjects.isEmpty())
        parts << excludedObjectsPart(excludedObjects);
    if (!excludedAttr.isEmpty())
        parts << attributesPart(excludedAttr);
    if (!size.isEmpty())
        parts << sizePart(size);
    if (!date.isEmpty())
        parts << datePart(date);
    // Two blanks after ";" set the parts apart from the items within a part, which have one.
    return parts.isEmpty() ? QStringLiteral("*.*") : parts.join(QStringLiteral(";  "));
}
