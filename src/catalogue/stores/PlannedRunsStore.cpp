#include "catalogue/stores/PlannedRunsStore.h"
#include "catalogue/engine/BlobText.h"
#include "catalogue/engine/CompressedText.h"
#include "catalogue/engine/CompressedTextTail.h"
#include "catalogue/engine/RunSQLite.h"
#include "catalogue/stores/DeferredTimeTables.h"
#include "catalogue/stores/TimeTableStore.h"
#include "foundation/diagnostics/Diagnostics.h"
#include "foundation/diagnostics/TraceLog.h"
#include "foundation/service/ServiceLink.h"
#include "foundation/service/ServiceProtocol.h"
#include "foundation/stored/ColumnErrors.h"
#include "foundation/stored/PlannedRuns.h"
#include "foundation/stored/TimeTableTail.h"

#include <QElapsedTimer>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace {

constexpr int kMemoryInMB = 4;

// The rows of the tasks in idList (ids joined by ","), if scheduled, with
// whether their parent group is scheduled.
QString scheduledRowsSql(const QString &idList)
{
    return QStringLiteral("SELECT t.id AS id, t.Name AS Name, t.parent_id AS parent_id, t.TaskType AS TaskType, "
                          "t.BackupType AS BackupType, t.RaspisCode AS RaspisCode, t.IsScheduledSmall AS IsScheduledSmall, "
                          "t.RaspisCodeSmall AS RaspisCodeSmall, t.TimeTable AS TimeTable, p.IsScheduled AS ParentScheduled "
                          "FROM Tasks t LEFT JOIN Tasks p ON p.id=t.parent_id WHERE t.IsScheduled=1 AND t.id IN (")
           + idList + QStringLiteral(") ORDER BY t.id");
}

// A row inside a group counts as planned by the group only when that group
// exists and is scheduled (a NULL flag counts as 0).
bool inScheduledGroup(const TSQLiteQuery &qr)
{
    const TSQLiteField &flag = qr.FieldByName(QStringLiteral("ParentScheduled"));
    return qr.FieldByName(QStringLiteral("parent_id")).AsInteger() != -1 && !flag.IsNull() && flag.AsInteger() == 1;
}

QString resultFlag(bool changed) { return changed ? QStringLiteral("1") : QStringLiteral("0"); }

// What the calculation needs of a task's row.
struct TaskSchedule {
    int id = 0;
    QString name;
    int backupType = 0;
    QString code;
    QString smallCode;
    bool hasSecond = false; // a differential or incremental second schedule
};

// Larger texts are compressed and written at once, giving their memory back.
constexpr qsizetype kDeferredTextChars = 1 << 20;

// What one task's recomputation needs besides its row. writing is set
// just before the task's one write to the catalogue, its last step: a
// failure before it has changed nothing. deferred: where a list kept in
// part is handed for compressing beside the next task and writing after it.
struct CalcRun {
    TDateTime moment;
    qint64 maxTextBytes; // MaxDecompressedTextBytes, read once for all tasks
    TDeferredTimeTables *deferred = nullptr;
    bool writing = false;
};

// Runs one task's step: a broken schedule is traced and the task's list
// stays as it was (nothing was written before the failure), a failing
// catalogue or write raises.
template <typename Step> void guardTask(int id, const CalcRun &run, Step &&step)
{
    try {
        step();
    } catch (const ESQLiteError &) {
        throw; // the catalogue itself fails: no use going on
    } catch (const std::exception &e) {
        if (run.writing)
            throw; // the write failed (a full disk): the transaction may be gone
        PrependHiddenText(QStringLiteral("CalcTimeTable_IfNeeded: id=%1").arg(id));
        TraceLog(QStringLiteral("! DoCalc: the planned runs of id=%1 were not computed: %2. %3")
                     .arg(QString::number(id), ExceptionMessage(e), CriticalError.HiddenText));
    }
}

// The planned runs from the stored ones. untold: past runs the list leaves
// out (they stay as they are), counted in the traces; cut: runs ahead were
// already taken off.
TMassTimeTable planRuns(const TaskSchedule &t, const TMassTimeTable &stored, TDateTime moment, qsizetype untold,
                        bool cut)
{
    TMassTimeTable mass = stored;
    const bool changed = ReadTaskColumn(t.id, t.name, "RaspisCode",
                                        [&] { return CalcTable(mass, t.code, t.hasSecond ? 1 : 0, moment); });
    TraceLog(QStringLiteral("    result: RaspisCode CalcTable=%1, Length(mass)=%2")
                 .arg(resultFlag(changed || cut), QString::number(mass.size() + untold)));
    if (t.hasSecond) {
        TMassTimeTable small = stored;
        const bool smallChanged = ReadTaskColumn(t.id, t.name, "RaspisCodeSmall", [&] {
            return CalcTable(small, t.smallCode, quint8(t.backupType), moment);
        });
        TraceLog(QStringLiteral("    result: RaspisCodeSmall CalcTable=%1, Length(mass)=%2")
                     .arg(resultFlag(smallChanged || cut), QString::number(small.size() + untold)));
        TMassTimeTable combined;
        if (!mass.isEmpty() || !small.isEmpty())
            CombineTimeTables(mass, small, combined, moment, t.backupType);
        TraceLog(QStringLiteral("    result: combined, Length(mass_combined)=%1")
                     .arg(combined.size() + (combined.isEmpty() ? 0 : untold)));
        mass = std::move(combined);
    }
    return mass;
}

// Computes and stores the whole list from the stored text column.
void calcWhole(TSQLiteConnection *cn, const TaskSchedule &t, const QVariant &column, CalcRun &run,
               const std::function<void()> &traceTask)
{
    const QString text = ReadTaskColumn(t.id, t.name, "TimeTable", [&] { return BLOB_to_TEXT(column, QStringLiteral("TimeTable")); });
    TMassTimeTable stored;
    ReadTaskColumn(t.id, t.name, "TimeTable", [&] { ParseTimeTable(text, stored); });
    traceTask();
    const QString planned = TimeTableText(planRuns(t, stored, run.moment, 0, false));
    // a list stored as it would be written again stays (a text stored
    // uncompressed is written in the compressed form)
    const bool same = planned.isEmpty() ? column.isNull() : column.typeId() == QMetaType::QByteArray && planned == text;
    if (same)
        return;
    if (run.deferred && !planned.isEmpty() && planned.size() < kDeferredTextChars) {
        // a compression that fails is tried again in the task's turn, which raises its error
        run.deferred->Add(
            t.id,
            [planned] {
                QByteArray bytes;
                QString error;
                ZlibCompressString(planned, bytes, error);
                return error.isEmpty() ? bytes : QByteArray();
            },
            [cn, id = t.id, planned] { StoreTimeTableText(cn, id, planned); });
        return;
    }
    run.writing = true;
    StoreTimeTableText(cn, t.id, planned);
}

// A long list is mostly past runs, which a recomputation keeps as they are:
// only the runs it needs are parsed, and the compressed bits of the kept
// text are reused. False when the stored text is not in the exact form this
// relies on, or the result does not keep the past runs: the whole list is
// then computed.
bool calcFromTail(TSQLiteConnection *cn, const TaskSchedule &t, const QVariant &column, CalcRun &run,
                  const std::function<void()> &traceTask, const QString &taskLine)
{
    const TDateTime moment = run.moment;
    if (column.typeId() == QMetaType::QString || column.isNull())
        return false;
    TTimeTableTailReader reader(moment);
    TMarkedStream stream;
    const auto read = [&](QByteArrayView held, qsizetype at, qsizetype &keepFrom) {
        const bool ok = reader.Read(held, at, false);
        keepFrom = reader.KeepFrom();
        return ok;
    };
    if (!stream.Read(column.toByteArray(), run.maxTextBytes, read)
        || !reader.Read(stream.Held(), stream.HeldAt(), true))
        return false;
    const TTimeTableTail tail = reader.Result();
    traceTask();
    const TMassTimeTable planned = planRuns(t, tail.kept, moment, tail.pastRuns - tail.kept.size(),
                                            tail.pastRuns < tail.allRuns);
    qsizetype keep = 0;
    QByteArray rest;
    if (!TimeTableTailText(tail, planned, keep, rest))
        return false;
    TraceLog(QStringLiteral("    past runs kept as stored: %1 of %2").arg(tail.pastRuns).arg(tail.allRuns));
    if (tail.pastRuns == 0 && rest.isEmpty()) {
        run.writing = true;
        SaveTimeTable(cn, t.id, {});
        return true;
    }
    if (stream.SameTail(keep, rest))
        return true; // the stored list stays as it is: nothing to write
    if (run.deferred) {
        auto held = std::make_shared<const TMarkedStream>(std::move(stream));
        // when the kept bits cannot be made after all: the whole list, as a
        // task of its own (its lines traced again)
        run.deferred->Add(t.id, [held, keep, rest] { return held->WithTail(keep, rest); },
                          [cn, t, column, taskLine, moment, max = run.maxTextBytes] {
                              CalcRun again{moment, max};
                              guardTask(t.id, again, [&] {
                                  calcWhole(cn, t, column, again, [&] { TraceLog(taskLine); });
                              });
                          });
        return true;
    }
    const QByteArray updated = stream.WithTail(keep, rest);
    if (updated.isEmpty())
        return false;
    run.writing = true;
    StoreTimeTableData(cn, t.id, updated);
    return true;
}

// Computes and stores the runs of the task in the current row of qr (read
// by scheduledRowsSql in the transaction it runs in).
void computeAndStore(TSQLiteConnection *cn, int id, const TSQLiteQuery *qr, CalcRun &run)
{
    TaskSchedule t;
    t.id = id;
    t.name = qr->FieldByName(QStringLiteral("Name")).AsString();
    const int taskType = qr->FieldByName(QStringLiteral("TaskType")).AsInteger();
    t.backupType = qr->FieldByName(QStringLiteral("BackupType")).AsInteger();
    t.code = qr->FieldByName(QStringLiteral("RaspisCode")).AsString();
    t.smallCode = qr->FieldByName(QStringLiteral("RaspisCodeSmall")).AsString();
    t.hasSecond = taskType == 1 && (t.backupType == 2 || t.backupType == 3)
                  && qr->FieldByName(QStringLiteral("IsScheduledSmall")).AsString() == QLatin1String("1")
                  && !t.smallCode.isEmpty();
    const QVariant column = qr->FieldByName(QStringLiteral("TimeTable")).Value();

    const QString taskLine = QStringLiteral("    CalcTimeTable_IfNeeded, %1%2(%3)")
                                 .arg(taskType == 0 ? QStringLiteral("group_id=") : QStringLiteral("task_id="),
                                      QString::number(id), t.name);
    bool traced = false;
    const auto traceTask = [&] {
        if (!std::exchange(traced, true))
            TraceLog(taskLine);
    };
    if (!calcFromTail(cn, t, column, run, traceTask, taskLine))
        calcWhole(cn, t, column, run, traceTask);
}

// Reads, computes and stores; runs inside the caller's transaction.
bool calcAndStore(TSQLiteConnection *cn, int id, TDateTime moment)
{
    std::unique_ptr<TSQLiteQuery> qr;
    if (!RunSQLite(cn, scheduledRowsSql(QString::number(id)), true, qr, false, false) || qr->IsEmpty()
        || inScheduledGroup(*qr))
        return false;
    CalcRun run{moment, MaxDecompressedTextBytes()};
    computeAndStore(cn, id, qr.get(), run);
    return true;
}

} // namespace

bool CalcTimeTable_IfNeeded(TSQLiteConnection *cn, int id, TDateTime moment)
{
    // A caller that already holds a transaction (a task operation) keeps it.
    const bool ownTransaction = !cn->InTransaction();
    if (ownTransaction)
        cn->StartTransaction();
    try {
        const bool computed = calcAndStore(cn, id, moment);
        if (ownTransaction)
            cn->Commit();
        return computed;
    } catch (...) {
        if (ownTransaction)
            cn->Rollback();
        PrependHiddenText(QStringLiteral("CalcTimeTable_IfNeeded: id=%1").arg(id));
        throw;
    }
}

bool CalcTimeTable_IfNeeded(TSQLiteConnection *cn, int id) { return CalcTimeTable_IfNeeded(cn, id, NowDT()); }

qint64 DoCalcBatchMs = 30;

namespace {

// The ids of a batch's rows, for scheduledRowsSql.
QString idList(const QList<int> &ids, qsizetype from, qsizetype count)
{
    QString list;
    for (qsizetype i = from; i < from + count; ++i)
        list += (i > from ? QStringLiteral(",") : QString()) + QString::number(ids[i]);
    return list;
}

// One task of DoCalc inside the batch's transaction (see guardTask). A
// task writes once, as its last step, and one statement changes all or
// nothing: no savepoint is needed to undo a task.
void calcInBatch(TSQLiteConnection *cn, const TSQLiteQuery &row, TDateTime moment, qint64 maxTextBytes,
                 TDeferredTimeTables &deferred)
{
    const int id = row.FieldByName(QStringLiteral("id")).AsInteger();
    CalcRun run{moment, maxTextBytes, &deferred};
    guardTask(id, run, [&] { computeAndStore(cn, id, &row, run); });
}

bool sessionEnds() { return GetGlobalVar(kVarIsQueryEndSession) == QLatin1String("1"); }

// Rows a query reads: a few at first, twice as many while a batch has time
// left, and after a full batch as many as it managed (tasks with huge lists
// should not bring hundreds of such lists into memory at once).
constexpr qsizetype kFirstRows = 8;
constexpr qsizetype kMostRows = 256;

} // namespace

void DoCalc(TSQLiteConnection *cn, TDateTime moment, const std::function<bool()> &betweenBatches)
{
    TraceLog(QStringLiteral("DoCalc - begin. ") + GetMemoryUsed_st(kMemoryInMB));
    QList<int> ids;
    {
        std::unique_ptr<TSQLiteQuery> qr;
        if (!RunSQLite(cn, QStringLiteral("SELECT id FROM Tasks WHERE IsScheduled=1"), true, qr, false, false))
            return;
        for (qr->First(); !qr->Eof(); qr->Next())
            ids << qr->Fields(0).AsInteger();
    }
    std::sort(ids.begin(), ids.end()); // the rows of a batch come in this order
    // A caller's transaction holds every task; otherwise the tasks go in
    // batches, each its own write transaction (one flush to the disk per
    // batch) held about DoCalcBatchMs. Each task's row is read inside the
    // transaction that stores its runs, so a start mark the service wrote
    // before is never overwritten: rows read but not reached before the
    // batch ends are read again by the next one.
    const bool ownTransactions = !cn->InTransaction();
    const qint64 maxTextBytes = MaxDecompressedTextBytes();
    qsizetype rowsPerRead = kFirstRows;
    bool stop = false;
    // a task's list is compressed while the next task is computed
    TDeferredTimeTables deferred;
    for (qsizetype next = 0; next < ids.size() && !stop;) {
        // a few trace lines a task; the burst ends before the window answers
        std::optional<TTraceLogBurst> burst(std::in_place);
        if (ownTransactions)
            cn->StartTransaction();
        QElapsedTimer held;
        held.start();
        qsizetype doneInBatch = 0;
        bool full = false;
        try {
            while (next < ids.size() && !stop && !full) {
                const qsizetype count = std::min(rowsPerRead, ids.size() - next);
                const int last = ids[next + count - 1];
                std::unique_ptr<TSQLiteQuery> rows;
                if (!RunSQLite(cn, scheduledRowsSql(idList(ids, next, count)), true, rows, false, false)) {
                    next += count; // as a failing read of one task: nothing computed
                    continue;
                }
                for (rows->First(); !rows->Eof() && !stop && !full; rows->Next()) {
                    const int id = rows->FieldByName(QStringLiteral("id")).AsInteger();
                    if (!inScheduledGroup(*rows))
                        calcInBatch(cn, *rows, moment, maxTextBytes, deferred);
                    deferred.Write(cn, false);
                    ++doneInBatch;
                    while (next < ids.size() && ids[next] <= id)
                        ++next;
                    stop = sessionEnds();
                    full = ownTransactions && held.elapsed() >= DoCalcBatchMs;
                }
                if (rows->Eof() && !stop) {
                    while (next < ids.size() && ids[next] <= last) // rows no longer scheduled
                        ++next;
                    rowsPerRead = std::min(rowsPerRead * 2, kMostRows);
                }
            }
            deferred.Write(cn, true);
            if (ownTransactions)
                cn->Commit();
        } catch (...) {
            deferred.Drop();
            if (ownTransactions)
                cn->Rollback();
            throw;
        }
        burst.reset();
        if (full)
            rowsPerRead = std::clamp(doneInBatch, qsizetype(1), kMostRows);
        if (betweenBatches && ownTransactions && next < ids.size() && !stop && !betweenBatches())
            return; // the connection may be gone: nothing more is traced on it
    }
    TraceLog(QStringLiteral("DoCalc - end, ") + GetMemoryUsed_st(kMemoryInMB));
}

void DoCalc(TSQLiteConnection *cn, const std::function<bool()> &betweenBatches)
{
    DoCalc(cn, NowDT(), betweenBatches);
}
