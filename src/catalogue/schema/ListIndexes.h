#pragma once
#include <QStringList>

class TSQLiteConnection;

// The indexes the main window's lists read by: a task's backups and run
// log by task id in their order (the run log's holding every column its
// list shows), and the backups of a run-log record. Made with CREATE INDEX
// IF NOT EXISTS after the schema upgrade, an index of earlier versions that
// one of them replaces dropped; they change no table, column or schema
// version, so every program that shares the file reads it as before.
QStringList ListIndexStatements();
// The names of the indexes not made yet.
QStringList MissingListIndexes(TSQLiteConnection *cn);
// Creates the missing indexes, under the busy panel when one is missing
// (on a long run log that takes a while); a failure is traced and the
// start goes on (the lists are then only slower).
void CreateListIndexes(TSQLiteConnection *cn);
