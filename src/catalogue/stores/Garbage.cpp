/*
 * Adds rows to the Garbage table and deletes them, tracing a failed statement instead of raising
 * it. Adding turns its arguments into SQL literals, runs the INSERT and reads the id of the new
 * row while the connection is still held. Deleting puts the caller's condition into one DELETE.
 * Successful statements are traced too when the diagnostic parameter is on.
 */
#include "catalogue/stores/Garbage.h"

#include "catalogue/stores/Params.h"
#include "catalogue/engine/RunSQLite.h"
#include "catalogue/engine/SQLiteConnection.h"
#include "catalogue/engine/StatementGuard.h"

#include "foundation/diagnostics/TraceLog.h"
#include "foundation/text/DateTime.h"
#include "foundation/text/NumberUtils.h"
#include "foundation/text/QKError.h"
#include "foundation/text/StrUtils.h"

#include <mutex>
#include <sqlite3.h>

namespace {

// Asked after each successful statement, so a change of the parameter takes effect without a
// restart. Without loaded parameters the answer is no.
bool garbageDiagnosticMode()
{
    try {
        return GetParam(QStringLiteral("DiagnosticMode"), QStringLiteral("0")) == QLatin1String("1");
    } catch (const QKError &) {
        return false; // parameters not loaded
    }
}

// An id text as an SQL literal: the number, or NULL; false for anything else.
bool garbageIdLiteral(const QString &text, QString &literal)
{
    // The literal is built from the parsed number and not from the text: " 42 " gives 42, a blank
    // text gives NULL, "12a" gives false. After false the literal holds 0 and must not be used.
    const QString t = text.trimmed();
    if (t.isEmpty() || t.compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0) {
        literal = QStringLiteral("NULL");
        return true;
    }
    bool ok = false;
    const qint64 id = t.toLongLong(&ok);
    literal = QString::number(id);
    return ok;
}

} // namespace

qint64 AddToGarbage(TSQLiteConnection *cn, const QString &taskId, const QString &logId, bool isCreatingBackup,
                    int objectType, const QString &fullPath, int typePath, const QString &accessParam, bool isTech)
{
    // 0 is the result on every path that adds no row, so callers can test for it.
    if (!cn || !cn->Connected())
        return 0;
    QString task, log;
    if (!garbageIdLiteral(taskId, task) || !garbageIdLiteral(logId, log)) {
        TraceLog(QStringLiteral("<<< AddToGarbage: task_id=") + taskId + QStringLiteral(", log_id=") + logId
                 + QStringLiteral(" are not whole numbers"));
        return 0;
    }
    // A new row starts with Attempts at 1 and the current time as ins_date. Texts pass through
    // InQuote, the rest are numbers or flags.
    const QString sql =
        QStringLiteral("INSERT INTO Garbage (task_id, log_id, IsCreatingBackup, ObjectType, fullpath, TypePath, "
                       "AccessParam, IsTech, Attempts, ins_date) VALUES (")
        + task + QLatin1Char(',') + log + QLatin1Char(',') + LBoolToStr(isCreatingBackup) + QLatin1Char(',')
        + QString::number(objectType) + QLatin1Char(',') + InQuote(fullPath) + QLatin1Char(',')
        + QString::number(typePath) + QLatin1Char(',') + InQuote(accessParam) + QLatin1Char(',') + LBoolToStr(isTech)
        + QStringLiteral(",1,") + FloatToSQL(NowDT()) + QLatin1Char(')');
    bool done = false;
    qint64 row = 0;
    {
        // The connection is held from the INSERT to the reading of its id.
        std::lock_guard<std::recursive_timed_mutex> hold(cn->Mutex());
        // The mutex is recursive, so a statement that locks it again on this thread does not block
        // itself.
        try {
            done = RunSQLite(cn, sql, false, false);
        } catch (const std::exception &) {
            done = false;
        }
        // SQLite keeps one last id per connection; an INSERT by another thread in between would
        // put its own id here.
        if (done)
            row = sqlite3_last_insert_rowid(cn->Handle());
    }
    // Tracing waits until the connection has been released.
    if (!done) {
        TraceLog(QStringLiteral("<<< AddToGarbage: SQL=") + SQLForTrace(sql));
        return 0;
    }
    if (garbageDiagnosticMode())
        TraceLog(QStringLiteral("    > AddToGarbage: task_id=") + taskId + QStringLiteral(" AND log_id=") + logId
                 + QStringLiteral(", IsCreatingBackup=") + LBoolToStr(isCreatingBackup) + QStringLiteral(", fullpath=")
                 + fullPath + QStringLiteral(", IsTech=") + LBoolToStr(isTech));
    return row;
}

// The condition follows WHERE as it stands, so it must not be empty and its values must already be
// SQL literals.
void DeleteFromGarbage(TSQLiteConnection *cn, const QString &condition)
{
    if (!cn || !cn->Connected())
        return;
    // A raised error and a false result end the same way, in one trace line with the condition;
    // the caller is not told.
    bool done = false;
    try {
        done = RunSQLite(cn, QStringLiteral("DELETE FROM Garbage WHERE ") + condition, false, false);
    } catch (const std::exception &) {
        done = false;
    }
    if (!done)
        TraceLog(QStringLiteral("<<< DeleteFromGarbage: where_usl=") + condition);
    else if (garbageDiagnosticMode())
        TraceLog(QStringLiteral("    > DeleteFromGarbage: where_usl=\"") + condition + QLatin1Char('"'));
}
