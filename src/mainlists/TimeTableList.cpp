/*
 * Turns a task's stored plan of runs into a two-level list, a row per day with its runs beneath,
 * and fills the texts and visibility flags shown beside it. RequeryTimeTable drives this: it takes
 * the settings from the task query, may stop early, then parses the TimeTable blob and builds the
 * nodes between BeginUpdate and EndUpdate. Views later ask the model for cells, and its overrides
 * pass the node to free functions that keep no state. Past and present are judged against
 * CurrentTime, so a cell's look depends on when it is asked for.
 */
#include "mainlists/TimeTableList.h"
#include "mainlists/BackupsList.h"
#include "catalogue/engine/BlobText.h"
#include "catalogue/engine/RunSQLite.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/diagnostics/TraceLog.h"
#include "foundation/display/ScheduleDisplay.h"
#include "foundation/stored/CatalogueCodes.h"
#include "foundation/text/CommonStrings.h"
#include "foundation/text/LDateTime.h"
#include "foundation/text/MessageFormat.h"
#include "foundation/text/QKError.h"
#include "foundation/text/Translate.h"

#include <cmath>

namespace {

int dayOf(TDateTime dt) { return int(std::floor(dt)); }

bool isDayRow(const TTimeTable &tt) { return tt.EvType == kDayRowEvType; }

QString capitalised(QString text)
{
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}

// A value of the task's row in the task query, as text.
QString taskValue(const TSQLiteQuery &qrTasks, int id, const char *field)
{
    return qrTasks.Lookup(QStringLiteral("id"), {id}, QString::fromLatin1(field)).toString();
}

// The message is traced before the throw, so it is logged even when a caller swallows the
// exception.
[[noreturn]] void raiseNotNumeric(const QString &message)
{
    TraceLog(QStringLiteral("<<< ") + message);
    throw QKError(message);
}

void sortChildren(TVTNode *node)
{
    // The sort is stable, so runs with equal times keep their order. It rearranges the children
    // without any row signals, so callers must be inside BeginUpdate and EndUpdate.
    std::stable_sort(node->children.begin(), node->children.end(), [](const auto &a, const auto &b) {
        return vtTimeTableCompareNodes(*static_cast<TTimeTableNode *>(a.get()), *static_cast<TTimeTableNode *>(b.get()))
               < 0;
    });
    for (auto &child : node->children)
        sortChildren(child.get());
}

} // namespace

TTimeTableModel::TTimeTableModel(QObject *parent) : TVTModel(ttcTimeTableColumnCount, parent) {}

TDateTime TTimeTableModel::CurrentTime() const { return Now != 0 ? Now : NowDT(); }

void TTimeTableModel::SortByTime()
{
    // The reset around the sort makes views drop their old row numbers; EndUpdate then gives
    // expansion, selection and focus back.
    BeginUpdate();
    sortChildren(Root());
    EndUpdate();
}

void TTimeTableModel::DblClick() { vtTimeTableDblClick(*this); }

QString TTimeTableModel::CellText(const TVTNode *n, int column) const
{
    return vtTimeTableGetText(*static_cast<const TTimeTableNode *>(n), column);
}

int TTimeTableModel::CellImage(const TVTNode *n, int column) const
{
    return vtTimeTableGetImageIndexEx(*static_cast<const TTimeTableNode *>(n), column);
}

TCellLook TTimeTableModel::CellLook(const TVTNode *n, int column) const
{
    return vtTimeTablePaintText(*static_cast<const TTimeTableNode *>(n), column, n == FocusedNode(), CurrentTime());
}

void TTimeTableModel::FreeNode(TVTNode *node) { vtTimeTableFreeNode(TTNode(node)); }

// Only the payload is emptied here; the node itself stays owned by its parent's child list until
// it is erased there.
void vtTimeTableFreeNode(TTimeTableNode *node) { node->tt = TTimeTable(); }

QString vtTimeTableGetText(const TTimeTableNode &node, int column)
{
    const TTimeTable &tt = node.tt;
    if (isDayRow(tt))
        return column == ttcTime ? LDateToStr(true, tt.dt) + QStringLiteral(", ") + tt.Weekday_st : QString();
    if (tt.EvType != 2 && tt.EvType != 3)
        return {};
    switch (column) {
    case ttcTime:
        return LTimeToStr(true, tt.dt);
    case ttcType:
        return tt.ThisBackupType == bkSync ? QString() : BackupTypeShort(tt.ThisBackupType);
    case ttcStarted: {
        // Text that does not begin with a digit is no date and is shown as it stands, which also
        // spares a parse attempt.
        if (tt.Started.isEmpty() || !tt.Started.at(0).isDigit())
            return tt.Started;
        try {
            const TDateTime started = MyStrToDateTime(tt.Started);
            // The date is left out when the run started on its planned day. Planned 45000.50 and
            // started 45000.52 shows the time alone; started 45001.01 shows date and time.
            if (dayOf(started) == dayOf(tt.dt))
                return LTimeToStr(true, started);
            return LDateToStr(true, started) + QLatin1Char(' ') + LTimeToStr(true, started);
        } catch (const std::exception &) {
            return tt.Started;
        }
    }
    default:
        return {};
    }
}

int vtTimeTableGetImageIndexEx(const TTimeTableNode &node, int column)
{
    if (column != ttcTime)
        return -1;
    // Day rows carry EvType -1, so they fall to the default and get no picture.
    switch (node.tt.EvType) {
    case 0:
        return 39;
    case 1:
        return 20;
    case 2:
    case 3:
        return 21;
    case 4:
        return 19;
    case 5:
        return 23;
    default:
        return -1;
    }
}

TCellLook vtTimeTablePaintText(const TTimeTableNode &node, int column, bool focused, TDateTime now)
{
    TCellLook look;
    const TTimeTable &tt = node.tt;
    // The checks below run from weak to strong: the grey of a past row overwrites the maroon of
    // days 6 and 7, while bold is independent of colour. A focused row gets neither colour.
    const bool day = isDayRow(tt);
    if (day && column == ttcTime && !focused && (tt.Weekday == 6 || tt.Weekday == 7)) {
        look.coloured = true;
        look.rgb = kVTMaroonRgb;
    }
    if (!day && column == ttcType && tt.ThisBackupType == bkFull)
        look.bold = true;
    if (day && column == ttcTime && dayOf(tt.dt) == dayOf(now))
        look.bold = true;
    // A day row is past only once its whole day is over. With now at 45000.5, a run at 45000.4 is
    // grey but its day row 45000 is not.
    const bool past = day ? dayOf(tt.dt) < dayOf(now) : tt.dt < now;
    if (past && !focused) {
        look.coloured = true;
        look.rgb = kVTGreyRgb;
    }
    return look;
}

int vtTimeTableCompareNodes(const TTimeTableNode &a, const TTimeTableNode &b)
{
    // Equal times give 1 in both directions, so a caller testing for a negative result sees
    // neither as earlier, which is the strict order std::stable_sort requires.
    return a.tt.dt < b.tt.dt ? -1 : 1;
}

void vtTimeTableDblClick(TTimeTableModel &list)
{
    if (TVTNode *node = list.FocusedNode())
        list.SetExpanded(node, !node->expanded);
}

void RequeryTimeTable(TTimeTableModel &list, int taskId, TTimeTablePage &page, const TSQLiteQuery &qrTasks,
                      TSQLiteConnection *cn)
{
    // Hidden first, so that none of the early returns below leaves the comment of the previous
    // task on show.
    page.commentVisible = false;
    const QString parentText = taskValue(qrTasks, taskId, "parent_id");
    bool isNumber = false;
    const int parentId = parentText.toInt(&isNumber);
    // Empty text fails the conversion too, so a missing parent_id raises an error instead of
    // passing for 0.
    if (!isNumber)
        raiseNotNumeric(QStringLiteral("DM.RequeryTimeTable: parent_id is not numeric. parent_id_st=\"") + parentText
                        + QStringLiteral("\", DM.qrTasks.RecordCount=") + QString::number(qrTasks.RecordCount()));
    if (parentId != kTopLevelParent) {
        const QString groupScheduled = taskValue(qrTasks, parentId, "IsScheduled");
        const int scheduled = groupScheduled.toInt(&isNumber);
        if (!isNumber)
            raiseNotNumeric(QStringLiteral("DM.RequeryTimeTable: IsScheduled for group is not numeric. IsScheduledGroup_st=\"")
                            + groupScheduled + QLatin1Char('"'));
        // A scheduled group overrides the schedules of its tasks, so the page only explains this
        // and the task's own plan is not read.
        if (scheduled == 1) {
            page.taskInGroupText =
                Format(Tr(QStringLiteral("[172]Задание \"%s\" содержится в группе \"%s\", а у группы задано расписание.<br>Запуск")),
                       taskValue(qrTasks, taskId, "name"), taskValue(qrTasks, parentId, "name"));
            page.activePage = QStringLiteral("JvPageTaskInGroup");
            return;
        }
    }
    page.activePage = QStringLiteral("JvPageTimeTable");
    page.title = Tr(QStringLiteral("[589]Расписание"));
    const QString code = taskValue(qrTasks, taskId, "RaspisCode");
    // The schedule counts as off when its flag is not 1 or when its code is empty, even with the
    // flag set.
    if (taskValue(qrTasks, taskId, "IsScheduled") != QLatin1String("1") || code.isEmpty()) {
        page.listVisible = false;
        page.text = capitalised(Tr(QStringLiteral("[245]отключено"))) + QStringLiteral(" (")
                    + Tr(QStringLiteral("[986]возможен запуск вручную")) + QLatin1Char(')');
        page.secondVisible = false;
        return;
    }
    page.text = GetRaspisString_Display(code);
    const QString smallCode = taskValue(qrTasks, taskId, "RaspisCodeSmall");
    const int backupType = taskValue(qrTasks, taskId, "BackupType").toInt();
    const bool task = taskValue(qrTasks, taskId, "TaskType") == QLatin1String("1");
    // The second schedule needs a row of TaskType 1, its own flag and a code that is not empty;
    // the titles and the list's visibility below build on this result.
    page.secondVisible =
        task && taskValue(qrTasks, taskId, "IsScheduledSmall") == QLatin1String("1") && !smallCode.isEmpty();
    if (page.secondVisible) {
        page.title = Tr(QStringLiteral("[856]Расписание для полных копий"));
        page.secondTitle = backupType == bkDifferential ? Tr(QStringLiteral("[858]Расписание для разностных копий"))
                                                        : Tr(QStringLiteral("[857]Расписание для добавочных копий"));
        page.secondText = GetRaspisString_Display(smallCode);
    }
    // The list is shown when either schedule is by time, but the second one counts only if its
    // panel is visible.
    page.listVisible = IsByTime(code) || (page.secondVisible && IsByTime(smallCode));

    if (!cn)
        cn = GV.cnSQLite;
    std::unique_ptr<TSQLiteQuery> qr;
    try {
        // A failed query, an exception or an absent row ends the refresh here, with the page texts
        // already set and the list not yet touched.
        if (!RunSQLite(cn,
                       QStringLiteral("SELECT TaskType, BackupType, IsScheduledSmall, RaspisCodeSmall, TimeTable FROM Tasks WHERE id=")
                           + QString::number(taskId),
                       true, qr, false, false)
            || qr->IsEmpty())
            return;
    } catch (const std::exception &) {
        return;
    }
    qr->First();
    const int rowType = qr->FieldByName(QStringLiteral("BackupType")).AsInteger();
    // These values come from the row just read from the database, not from the task query. The
    // type column appears only where full copies alternate with differential or incremental ones
    // on a second schedule.
    page.typeColumnVisible = qr->FieldByName(QStringLiteral("TaskType")).AsInteger() == tkTask
                             && (rowType == bkDifferential || rowType == bkIncremental)
                             && qr->FieldByName(QStringLiteral("IsScheduledSmall")).AsInteger() == 1
                             && !qr->FieldByName(QStringLiteral("RaspisCodeSmall")).AsString().isEmpty();
    TMassTimeTable runs;
    ParseTimeTable(BLOB_to_TEXT(*qr, QStringLiteral("TimeTable")), runs);

    // Taken once, so that every run is measured against the same day even if midnight passes
    // during the loop.
    const int today = dayOf(list.CurrentTime());
    // Started before Clear, which then sends no reset of its own and leaves the news of a lost
    // focus to EndUpdate.
    list.BeginUpdate();
    list.Clear();
    TTimeTableNode *dayRow = nullptr;
    TTimeTableNode *todayRow = nullptr;
    TDateTime latest = 0;
    bool any = false;
    for (const TTimeTable &run : runs) {
        const int day = dayOf(run.dt);
        // With today at 45000 and a limit of 10 days, a run on day 44990 is kept and one on 44989
        // is skipped.
        if (day < today - kTimeTableDaysBack)
            continue;
        if (!any || run.dt > latest)
            latest = run.dt;
        any = true;
        // A new day row starts whenever the day differs from that of the last row made, so the
        // runs of one day must be adjacent in the parsed plan.
        if (!dayRow || dayOf(dayRow->tt.dt) != day) {
            auto node = std::make_unique<TTimeTableNode>();
            node->tt.dt = day;
            node->tt.EvType = kDayRowEvType;
            node->tt.Weekday = DayOfTheWeek(day);
            // Weekday counts from 1 and the name table from 0.
            node->tt.Weekday_st = WeekDays_st[size_t(node->tt.Weekday - 1)];
            node->tt.ThisBackupType = 0;
            dayRow = static_cast<TTimeTableNode *>(list.AddChild(nullptr, std::move(node)));
            if (day == today)
                todayRow = dayRow;
        }
        auto node = std::make_unique<TTimeTableNode>();
        node->tt = run;
        list.AddChild(dayRow, std::move(node));
    }
    sortChildren(list.Root());
    list.EndUpdate();
    page.commentVisible = list.TopCount() > 0;
    page.comment = page.commentVisible
                       ? Format(Tr(QStringLiteral("[221]Запланированные запуски рассчитаны до %s")),
                                LDateToStr(true, latest) + QStringLiteral("  ") + LTimeToStr(true, latest))
                       : QString();
    // Done after EndUpdate, when views hold valid indexes again. Without a run today nothing is
    // focused, and the last day row is scrolled into view instead.
    if (todayRow) {
        list.SetFocusedNode(todayRow, true);
        list.SetExpanded(todayRow, true);
        list.ScrollIntoView(todayRow);
    } else if (TVTNode *last = list.GetLast()) {
        list.ScrollIntoView(last);
    }
}
