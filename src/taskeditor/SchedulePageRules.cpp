/*
 * Turns the stored settings of two schedules into the titles and texts of the schedule page, and
 * into the arguments for opening the schedule editor. SchedulePageLayout first settles from the
 * backup type and the tick whether the second schedule takes part, then chooses the wording to
 * match. The second text comes from ShowScheduleText while that schedule has no code, otherwise
 * from the code itself. No state is kept between calls.
 */
#include "taskeditor/SchedulePageRules.h"

#include "foundation/display/ScheduleDisplay.h"
#include "foundation/stored/CatalogueCodes.h"
#include "foundation/text/QKError.h"
#include "foundation/text/Translate.h"

namespace {

bool hasSmallCopies(quint8 backupType) { return backupType == bkDifferential || backupType == bkIncremental; }

QString codeText(const QString &code)
{
    return code.isEmpty() ? Tr(QStringLiteral("[36]<не задано>")) : GetRaspisString_Display(code);
}

} // namespace

QString ShowScheduleText(bool scheduleOn, quint8 backupType, int quotaSmall, bool smallCodeSet)
{
    // The summary describes a second schedule without a code, so SchedulePageLayout calls this
    // only when SmallCode is empty and passes false.
    if (smallCodeSet)
        throw EAssertionFailed(QStringLiteral("TaskFrm: ShowScheduleText asked while a second schedule is set"));
    QString text = Tr(QStringLiteral("[36]<не задано>"));
    if (scheduleOn)
        text += QStringLiteral(". ") + Tr(QStringLiteral("[854]Действует общее расписание"));
    // Other backup types get no count. A differential type with quotaSmall 6 ends the text in ":
    // 6".
    if (backupType == bkDifferential)
        text += QStringLiteral(". ") + Tr(QStringLiteral("[32]Количество разностных копий между полными")) + QStringLiteral(": ")
                + QString::number(quotaSmall);
    else if (backupType == bkIncremental)
        text += QStringLiteral(". ") + Tr(QStringLiteral("[22]Количество добавочных копий между полными")) + QStringLiteral(": ")
                + QString::number(quotaSmall);
    return text;
}

TSchedulePageLayout SchedulePageLayout(const TSchedulePageInput &in)
{
    TSchedulePageLayout out;
    out.SmallOffered = hasSmallCopies(in.BackupType);
    // A tick has no effect while the backup type offers no second schedule, so MainTitle then
    // stays the general one.
    out.SmallEnabled = out.SmallOffered && in.SmallTicked;
    out.SmallTitle = in.BackupType == bkDifferential ? Tr(QStringLiteral("[858]Расписание для разностных копий"))
                                                     : Tr(QStringLiteral("[857]Расписание для добавочных копий"));
    out.MainTitle = out.SmallEnabled ? Tr(QStringLiteral("[856]Расписание для полных копий")) : Tr(QStringLiteral("[589]Расписание"));
    out.MainText = codeText(in.MainCode);
    // SmallText depends on the offer and not on the tick: it is filled for an unticked box too,
    // and stays empty when nothing is offered.
    if (out.SmallOffered)
        out.SmallText = in.SmallCode.isEmpty() ? ShowScheduleText(in.ScheduleOn, in.BackupType, in.QuotaSmall, false)
                                               : GetRaspisString_Display(in.SmallCode);
    return out;
}

TScheduleEditCall ScheduleEditCall(int taskType, bool small, const QString &mainCode, const QString &smallCode,
                                   const QString &caption)
{
    TScheduleEditCall call;
    call.TaskType = taskType;
    call.IsSmall = small;
    call.RaspisCode = small ? smallCode : mainCode;
    if (small)
        call.RaspisCode_full = mainCode;
    call.Caption = caption;
    return call;
}
