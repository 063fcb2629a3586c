#pragma once
#include <QString>
#include <QVariant>

#include "catalogue/engine/SQLiteQuery.h"

// Locate with retries: up to 10 tries, a pause after every unsuccessful
// one. A missing query is a programming error.
bool qrLocate(TSQLiteQuery *qr, const QString &keyFields, const QVariantList &keyValues, TLocateOptions options = {});

// The text of one field of the record with the given key, tried up to 100
// times (the list may be re-read meanwhile). Empty when the record is not
// found or its field is NULL.
void qrLookup(const TSQLiteQuery *qr, const QString &keyFields, const QVariantList &keyValues,
              const QString &resultField, QString &result);
