#pragma once
#include <QList>
#include <QString>

#include "foundation/stored/StoredTexts.h"

// Stored texts of sources and storage places exactly as the catalogue
// holds them, with what they mean. The saved connection row 7 is an FTP
// connection (kind 2); row 99 does not exist.
struct GoldenSourceData {
    const char *name;
    QString text;
    int kind;
    QString accessParam;
    TMassSourceData objects;
};

struct GoldenStoragePaths {
    const char *name;
    QString text;
    QString canonical; // the text as it is written back
    TMassStoragePath places;
};

QList<GoldenSourceData> GoldenSourceDataTexts();
QList<GoldenStoragePaths> GoldenStoragePathsTexts();
