#pragma once
#include <QString>

#include "foundation/stored/FilesList.h"

class TSQLiteConnection;

// Files lists in the catalogue (Tasks.PrevSourceFiles, Backups.FilesList):
// the bytes of the files-list text file in one zlib stream at level 9, in a
// BLOB column; NULL means no files list. Table and column are names of the
// schema; where is an SQL condition made by the caller from numbers.
// Errors come back as texts, empty on success.

// Stores a files-list text file in the column of the rows where selects.
// The input file is deleted once the row holds it; after a failure it stays
// for another try. A statement that finds the catalogue busy or locked is
// tried 40 times, 100 ms apart.
void FILE_to_BLOB(TSQLiteConnection *cn, const QString &table, const QString &column, const QString &where,
                  const QString &fileName, bool diagnostic, QString &error);

// Writes the decompressed column of the first row where selects to target
// (replaced whole when every byte is written; readable by its owner only).
// A NULL column (or no row) writes nothing and empties target. After the
// 40th failed query QKError is raised, with the context in
// CriticalError.HiddenText.
void BLOB_to_FILE(TSQLiteConnection *cn, const QString &table, const QString &column, const QString &where,
                  QString &target, bool diagnostic, QString &error);

// Frees files, then loads the files list of the column, inflating and
// reading the text in pieces straight from the fetched stream (no
// temporary file). A NULL column gives an empty list and no error. Errors:
// those of the query (as BLOB_to_FILE), "BLOB_to_FILE. DeCompressor: ..."
// for a damaged stream, "LoadFilesListFromDВ: " + the reader's error.
// spareElements: room kept for that many elements appended afterwards.
void LoadFilesListFromDB(TSQLiteConnection *cn, const QString &table, const QString &column, const QString &where,
                         PMassSourceFiles &files, QString &block, bool diagnostic, QString &error,
                         qint64 spareElements = 0);
