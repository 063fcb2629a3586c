#include "catalogue/engine/BlobText.h"
#include "catalogue/engine/CatalogueRetries.h"
#include "catalogue/engine/CompressedText.h"
#include "catalogue/engine/RunSQLite.h"
#include "catalogue/engine/StatementErrors.h"
#include "catalogue/engine/StatementGuard.h"

#include "foundation/diagnostics/Diagnostics.h"
#include "foundation/diagnostics/TraceLog.h"
#include "foundation/text/ErrorContext.h"

#include <QThread>
#include <functional>
#include <memory>
#include <optional>

namespace {

// Texts from this many characters on are large enough to be worth giving
// their memory back to the system; below it, trimming costs more than the
// write itself (a timetable, an events history).
constexpr qsizetype kTrimTextChars = 1 << 20;

// Frees the memory of large texts before and after the write.
struct WorkingSetTrim {
    explicit WorkingSetTrim(bool large) : large_(large)
    {
        if (large_)
            FreeMemory();
    }
    ~WorkingSetTrim()
    {
        if (large_)
            FreeMemory();
    }
    bool large_;
};

} // namespace

namespace {

// The rows an update writes: a caller's where, or one id bound as :F_ID
// (the statement's text then stays the same from row to row, and the
// connection keeps it prepared).
struct RowsWhere {
    QString sql;
    QString trace; // for the statement guard: the id itself
    std::optional<qint64> id;
};

RowsWhere whereText(const QString &where) { return {where, where, std::nullopt}; }

RowsWhere whereId(qint64 id) { return {QStringLiteral("id=:F_ID"), QStringLiteral("id=") + QString::number(id), id}; }

// The UPDATE with its retries; bind sets :F_DATA for each try (not called
// for an empty value, which writes NULL). textChars: the size of the text
// behind the value, for giving memory back.
bool updateColumn(TSQLiteConnection *cn, const QString &table, const QString &column, const RowsWhere &where,
                  bool empty, qsizetype textChars, const std::function<void(TSQLiteQuery &)> &bind)
{
    std::unique_ptr<TSQLiteQuery> qr;
    try {
        qr = std::make_unique<TSQLiteQuery>(cn);
    } catch (const std::exception &e) {
        TraceLog(QStringLiteral("<<< Error in UpdateBlobText: ") + QString::fromUtf8(e.what()));
        return false;
    }
    TStatementGuard guard(cn, QStringLiteral("UpdateBlobText"),
                          QStringLiteral("Tablename=") + table + QStringLiteral(", FieldName=") + column
                              + QStringLiteral(", WhereUSL=") + where.trace);
    guard.SetSQL(QStringLiteral("@"));
    WorkingSetTrim trim(textChars >= kTrimTextChars);

    const QString sql = QStringLiteral("UPDATE ") + SQLName(table) + QStringLiteral(" SET ") + SQLName(column)
                        + (empty ? QStringLiteral("=NULL WHERE ") : QStringLiteral("=:F_DATA WHERE ")) + where.sql;
    const CatalogueRetries &r = CatalogueRetrySettings();
    for (int failures = 0;;) {
        qr->Close();
        qr->ClearParams();
        qr->SQL = sql;
        if (!empty)
            bind(*qr);
        if (where.id)
            qr->SetParam(QStringLiteral("F_ID"), *where.id);
        guard.SetSQL(sql);
        try {
            qr->Execute();
            TraceRecoveredAfter(QStringLiteral("UpdateBlobText"), failures);
            return true;
        } catch (const ESQLiteError &e) {
            ++failures;
            if (e.ErrorCode() == kSQLiteIOErrAccess)
                HandleAccessError(cn, QStringLiteral("UpdateBlobText"), e.ErrorCode(), e.message(), true);
            // a full disk may get space again: the write waits for it as for a lock
            const bool retried = IsRetriedError(e.ErrorCode()) || e.ErrorCode() == kSQLiteFull;
            if (failures >= r.maxTries || !retried) {
                if (e.ErrorCode() == kSQLiteFull)
                    RaiseDiskFull();
                SetHiddenText(QStringLiteral("UpdateBlobText: TryCount=%1 raise error: %2, SQL=\"%3\"")
                                  .arg(retried ? QStringLiteral("MaxTries=%1").arg(r.maxTries) : QString::number(failures))
                                  .arg(e.message(), SQLForTrace(sql.trimmed())));
                TraceLog(CriticalError.HiddenText);
                throw;
            }
        }
        CatalogueRetryPause(r.retryPauseMs);
    }
}

} // namespace

namespace {

bool updateText(TSQLiteConnection *cn, const QString &table, const QString &column, const RowsWhere &where,
                const QString &text, bool compress)
{
    return updateColumn(cn, table, column, where, text.isEmpty(), text.size(), [&](TSQLiteQuery &qr) {
        if (compress) {
            QByteArray data;
            QString error;
            ZlibCompressString(text, data, error);
            if (!error.isEmpty())
                throw QKError(QStringLiteral("UpdateBlobText: ") + error);
            qr.SetParam(QStringLiteral("F_DATA"), data);
        } else {
            qr.SetParam(QStringLiteral("F_DATA"), text);
        }
    });
}

bool updateData(TSQLiteConnection *cn, const QString &table, const QString &column, const RowsWhere &where,
                const QByteArray &data)
{
    // no large text was made for it: nothing to give back
    return updateColumn(cn, table, column, where, data.isEmpty(), 0,
                        [&](TSQLiteQuery &qr) { qr.SetParam(QStringLiteral("F_DATA"), data); });
}

} // namespace

bool UpdateBlobText(TSQLiteConnection *cn, const QString &table, const QString &column, const QString &where,
                    const QString &text, bool compress)
{
    return updateText(cn, table, column, whereText(where), text, compress);
}

bool UpdateBlobText(TSQLiteConnection *cn, const QString &table, const QString &column, qint64 id,
                    const QString &text, bool compress)
{
    return updateText(cn, table, column, whereId(id), text, compress);
}

bool UpdateBlobData(TSQLiteConnection *cn, const QString &table, const QString &column, const QString &where,
                    const QByteArray &data)
{
    return updateData(cn, table, column, whereText(where), data);
}

bool UpdateBlobData(TSQLiteConnection *cn, const QString &table, const QString &column, qint64 id,
                    const QByteArray &data)
{
    return updateData(cn, table, column, whereId(id), data);
}

QString BLOB_to_TEXT(const TSQLiteQuery &qr, const QString &column)
{
    return BLOB_to_TEXT(qr.FieldByName(column).Value(), column);
}

QString BLOB_to_TEXT(const QVariant &value, const QString &column)
{
    if (value.isNull())
        return {};
    if (value.typeId() == QMetaType::QString)
        return value.toString();
    const QByteArray data = value.toByteArray();
    if (data.isEmpty())
        return {};
    QString text, error;
    ZLibDecompressString(data, text, error);
    if (!error.isEmpty())
        throw QKError(QStringLiteral("BLOB_to_TEXT(") + column + QStringLiteral("): ") + error);
    return text;
}
