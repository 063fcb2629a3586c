/*
 * Holds the texts, heights and input check of the dialog that adds a mask or a regular expression.
 * Init stores what the caller knows, IsMask then selects the page that Subject, Tip and FormHeight
 * answer for, and Confirm judges the typed text. Confirm brings the text into its stored form
 * before it tests syntax and duplicates, so those steps must keep their order. It changes no
 * state: the caller adds the accepted entry to its list.
 */
#include "taskeditor/AddMaskState.h"

#include "foundation/diagnostics/MessageBoxes.h"
#include "foundation/stored/FileFilterTexts.h"
#include "foundation/text/MessageFormat.h"
#include "foundation/text/Translate.h"
#include "foundation/text/Validity.h"
#include "taskeditor/MaskFrameState.h"

#include <QRegularExpression>

QString RegExCompileError(const QString &bracketed)
{
    // Expects both brackets and drops one character at each end: "<a+>" is compiled as "a+". The
    // offset in the message therefore counts from the character after "<".
    const QRegularExpression re(bracketed.mid(1, bracketed.size() - 2), QRegularExpression::CaseInsensitiveOption);
    if (re.isValid())
        return {};
    return re.errorString() + QStringLiteral(" (") + QString::number(re.patternErrorOffset()) + QLatin1Char(')');
}

void TAddMaskState::Init(const QStringList &masks, bool isCalledForSubfolders, bool isNET, bool isMaskByDefault)
{
    Masks_in = masks;
    IsCalledForSubfolders_in = isCalledForSubfolders;
    IsNET_in = isNET;
    IsMask = isMaskByDefault;
    // For subfolder exclusions the heights become 340 + 16 = 356 and 670 + 16 = 686.
    MaskFormHeight = kMaskHeight + (isCalledForSubfolders ? kExclusionExtra : 0);
    RegExFormHeight = kRegExHeight + (isCalledForSubfolders ? kExclusionExtra : 0);
}

QString TAddMaskState::Caption() const
{
    if (IsCalledForSubfolders_in)
        return Tr(QStringLiteral("[1227]Добавление маски для исключения подпапок/файлов"));
    return Tr(QStringLiteral("[291] Добавление маски")).trimmed();
}

QString TAddMaskState::Subject() const
{
    if (IsMask) {
        QString s = Tr(QStringLiteral("[1226]Введите относительный путь, используя маску, например, Source\\Image* или "
                                      "Projects\\Cache??.tmp"));
        if (IsNET_in)
            s.replace(QLatin1Char('\\'), QLatin1Char('/'));
        return s;
    }
    QString s = Tr(QStringLiteral("[397]Введите относительный путь, используя регулярное выражение, например, "
                                  "Source\\\\Images_[0-9]+\\\\tmp"));
    // The example holds an escaped backslash, two characters, and each pair becomes one slash:
    // "Source\\Images_[0-9]+\\tmp" turns into "Source/Images_[0-9]+/tmp". Replacing single
    // backslashes would leave double slashes.
    if (IsNET_in)
        s.replace(QStringLiteral("\\\\"), QStringLiteral("/"));
    return s;
}

QString TAddMaskState::Tip() const
{
    if (IsMask)
        return Tr(QStringLiteral("[888]Специальные символы:<br><br>* - несколько любых символов<br>? - один любой символ"));
    return Tr(QStringLiteral("[410]Регулярное выражение заключается в символы < и >, регистр букв не учитывается.<br><br>"
                             ". - любой символ<br>* - повтор предыдущего символа 0 или более раз<br>+ - повтор 1 или "
                             "более раз<br>[0-9] - любая цифра<br>^ и $ - начало и конец имени<br>\\. - точка"));
}

TAddMaskState::Outcome TAddMaskState::Confirm(const QString &typed, QString &entry) const
{
    // Cleared first, so that entry is empty for every outcome but Accepted.
    entry.clear();
    QString text = typed.trimmed();
    if (text.isEmpty() || text == QLatin1String("*.*"))
        return Outcome::Cancelled;
    // Taking the last "<" and the first ">" allows one of each, and only at the ends. "<a>" gives
    // 0 and 2 and passes; "a<b" gives 1 and "<a>b" has ">" before its end, so both are refused. An
    // expression thus cannot use these characters inside, as in "(?<!a)".
    const qsizetype open = text.lastIndexOf(QLatin1Char('<'));
    const qsizetype close = text.indexOf(QLatin1Char('>'));
    if (text.contains(QLatin1Char(';')) || open > 0 || (close >= 0 && close != text.size() - 1)) {
        WarningBox(InvalidMaskText(text));
        return Outcome::Refused;
    }
    if (IsMask) {
        if (!IsCalledForSubfolders_in)
            text = NormaliseMaskEntry(text);
    } else {
        // Brackets are added only where missing: "tmp[0-9]" and "<tmp[0-9]" both become
        // "<tmp[0-9]>".
        if (!text.startsWith(QLatin1Char('<')))
            text.prepend(QLatin1Char('<'));
        if (!text.endsWith(QLatin1Char('>')))
            text.append(QLatin1Char('>'));
    }
    // The scanners compile the expression; one that fails would match nothing without a word.
    if (IsRegEx(text))
        if (const QString error = RegExCompileError(text); !error.isEmpty()) {
            WarningBox(Format(Tr(QStringLiteral("[37]Строка \"%s\" содержит недопустимые символы.")), text)
                       + QLatin1Char('\n') + error);
            return Outcome::Refused;
        }
    // What the filter texts cannot carry ("|" in an exclusion, "<" or ">" in a mask, "<>").
    const QString why = IsCalledForSubfolders_in ? CheckExcludedMask(text) : CheckMaskEntry(text);
    if (!why.isEmpty()) {
        WarningBox(InvalidMaskText(text));
        return Outcome::Refused;
    }
    // Compares the stored form, so "tmp" typed on the expression page is found as "<tmp>". The
    // comparison is case-sensitive.
    if (Masks_in.contains(text)) {
        WarningBox(Format(Tr(QStringLiteral("[294]Маска \"%s\" уже существует!<br>Необходимо ввести другую маску.")), text));
        return Outcome::Refused;
    }
    entry = text;
    return Outcome::Accepted;
}
