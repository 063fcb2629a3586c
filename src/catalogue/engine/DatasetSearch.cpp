/*
 * Searches the rows a query has already fetched and tries again, with pauses, when the wanted
 * record is not there yet. qrLocate moves the query's current row to the match, while qrLookup
 * leaves the cursor alone and hands back one field as text. Both take their try counts and pauses
 * from CatalogueRetrySettings. Neither runs the statement again, so a further try can only help
 * when the rows change in between.
 */
#include "catalogue/engine/DatasetSearch.h"
#include "catalogue/engine/CatalogueRetries.h"

#include "foundation/diagnostics/TraceLog.h"
#include "foundation/text/QKError.h"

#include <QThread>

bool qrLocate(TSQLiteQuery *qr, const QString &keyFields, const QVariantList &keyValues, TLocateOptions options)
{
    if (!qr)
        throw EAssertionFailed(QStringLiteral("qrLocate: qr=nil"));
    const CatalogueRetries &r = CatalogueRetrySettings();
    for (int i = 1; i <= r.locateTries; ++i) {
        if (qr->Locate(keyFields, keyValues, options))
            return true;
        CatalogueRetryPause(r.locatePauseMs);
    }
    return false;
}

namespace {
QString valuesText(const QVariantList &values)
{
    QStringList parts;
    for (const QVariant &v : values)
        parts << v.toString();
    return parts.join(QLatin1Char(';'));
}
} // namespace

void qrLookup(const TSQLiteQuery *qr, const QString &keyFields, const QVariantList &keyValues,
              const QString &resultField, QString &result)
{
    result.clear();
    const CatalogueRetries &r = CatalogueRetrySettings();
    for (int i = 1; i <= r.lookupTries; ++i) {
        if (!qr) {
            TraceLog(QStringLiteral("QKUtils.qrLookup qr=nil, Next attempt ..."));
            CatalogueRetryPause(r.lookupErrorPauseMs);
            continue;
        }
        try {
            const QVariant value = qr->Lookup(keyFields, keyValues, resultField);
            if (!value.isNull()) {
                // Bytes are read as UTF-8 text. An empty value that is not NULL also ends the
                // search at once.
                result = value.typeId() == QMetaType::QByteArray ? QString::fromUtf8(value.toByteArray()) : value.toString();
                return;
            }
            // NULL: either the record's field is NULL or there is no such record.
            const QString firstKey = keyFields.section(QLatin1Char(';'), 0, 0);
            // The first key field tells the two apart: with keys "Id;Name" a non-NULL Id means the
            // record exists and its result field is NULL, so result stays empty and no further try
            // is made.
            if (!qr->Lookup(keyFields, keyValues, firstKey).isNull())
                return;
        } catch (const std::exception &e) {
            TraceLog(QStringLiteral("QKUtils.qrLookup exception: ") + QString::fromUtf8(e.what())
                     + QStringLiteral(", qr.RecordCount=%1, Next attempt ...").arg(qr->RecordCount()));
            CatalogueRetryPause(r.lookupErrorPauseMs);
            continue;
        }
        // Logs just the first and the last miss: 100 tries give two lines, not 100.
        if (i == 1 || i == r.lookupTries)
            TraceLog(QStringLiteral("QKUtils.qrLookup: record not found, i=%1, KeyField=%2, KeyValue=%3, ResultField=%4, qr.RecordCount=%5")
                         .arg(i)
                         .arg(keyFields, valuesText(keyValues), resultField)
                         .arg(qr->RecordCount()));
        CatalogueRetryPause(r.lookupNotFoundPauseMs);
    }
}
