#pragma once
#include <QString>

// Creates a new catalogue file at schema version 1.4 with the default
// parameters; the upgrade steps then take it to the current version.
// Returns an error text, empty on success. Uses a connection of its own.
QString CreateDatabase_SQLite_14(const QString &fileName);

// Connection attempts of the creation, one right after the other.
constexpr int kCreateDatabaseAttempts = 20;
