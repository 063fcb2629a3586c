/*
 * Converts the server's clock difference between its stored text, the sign and hours:minutes shown
 * in a dialog, and the outcome of a measurement. "Same" is the resting state: empty, unreadable
 * and zero differences all lead to it, and it is stored as empty text.
 */
#include "remote/TimeDifferenceChoice.h"

#include "foundation/diagnostics/TraceLog.h"
#include "foundation/text/MessageFormat.h"
#include "foundation/text/QKError.h"
#include "foundation/text/TimeDifference.h"
#include "foundation/text/Translate.h"
#include "remote/AccessStrings.h"

TTimeDifferenceChoice TimeDifferenceChoiceOf(const QString &text)
{
    TTimeDifferenceChoice choice;
    if (text.isEmpty())
        return choice;
    try {
        const TTimeDifference d = ReadTimeDifference(text);
        // A zero difference has no direction, so it becomes "same". ServerBehind with 3:30 gives
        // dsBehind, 3 and 30. If reading throws, none of these lines has run and the choice keeps
        // its defaults.
        choice.Sign = d.IsZero() ? dsSame : d.ServerBehind ? dsBehind : dsAhead;
        choice.Hours = d.Hours;
        choice.Minutes = d.Minutes;
    } catch (const QKError &e) {
        TraceLog(QStringLiteral("TTimeDifferenceFrame.Init: ") + e.message() + QStringLiteral(" Shown as the same time."));
    }
    return choice;
}

QString PackTimeDifferenceChoice(const TTimeDifferenceChoice &choice)
{
    // Hours and minutes left over in the choice are ignored here.
    if (choice.Sign == dsSame)
        return {};
    TTimeDifference d;
    d.ServerBehind = choice.Sign == dsBehind;
    d.Hours = choice.Hours;
    d.Minutes = choice.Minutes;
    return PackTimeDifference(d);
}

QString DifferenceSignText(TDifferenceSign sign)
{
    switch (sign) {
    case dsAhead: return Tr(QStringLiteral("[987]Больше"));
    case dsBehind: return Tr(QStringLiteral("[982]Меньше"));
    case dsSame: break;
    }
    // Also reached by a value outside the enum.
    return Tr(QStringLiteral("[1006]Такое же"));
}

TMeasuredDifference DifferenceOfTimes(TDateTime localTime, TDateTime serverTime)
{
    TMeasuredDifference result;
    int sign = 0, hours = 0;
    HoursDifference(localTime, serverTime, sign, hours);
    // The frame holds 0 to 23 hours. The choice is left at "same", so callers must look at Error
    // first.
    if (hours >= 24) {
        result.Error = Format(Tr(QStringLiteral("[9490]Разница во времени с сервером (%d ч) больше, чем можно указать: "
                                                "не более 23 часов. Проверьте время на сервере.")),
                              hours);
        return result;
    }
    result.Choice.Sign = sign > 0 ? dsAhead : sign < 0 ? dsBehind : dsSame;
    // With sign 1 and 3 hours the choice is dsAhead and 3; without a sign the hours are forced to
    // 0.
    result.Choice.Hours = sign == 0 ? 0 : hours;
    return result;
}

QString MeasuredDifferenceText(const TTimeDifferenceChoice &choice)
{
    // The sign text is an item caption with a capital letter, lowered because it stands in
    // mid-sentence here. Minutes are not shown, as DifferenceOfTimes leaves them 0.
    QString text = Tr(QStringLiteral("[716]Результат")) + QStringLiteral(":\r\n\r\n") + Tr(QStringLiteral("[976]Время на сервере"))
                   + QStringLiteral(": ") + DifferenceSignText(choice.Sign).toLower();
    if (choice.Sign != dsSame)
        text += QStringLiteral(", ") + Tr(QStringLiteral("[977]разница составляет")) + QLatin1Char(' ')
                + QString::number(choice.Hours) + QLatin1Char(' ') + Tr(QStringLiteral("[527]часов"));
    return text;
}
