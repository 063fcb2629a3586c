#pragma once
// What the report window of a critical error does to the catalogue: its own
// connection (for the proxy settings and for closing), the repair with
// VACUUM after a "malformed" error and the contact address.
#include <QString>
#include <memory>

class TSQLiteConnection;

// A new connection to the catalogue in the working folder with the
// program's options and key, made the program's connection (GV.cnSQLite).
// Raises when it cannot be opened.
std::unique_ptr<TSQLiteConnection> OpenReportConnection();
// Closes and releases a connection opened above (once; nothing when empty)
// and gives the program back the connection it had before.
void CloseReportConnection(std::unique_ptr<TSQLiteConnection> &cn, TSQLiteConnection *previous);

// Closing the report: with touch, uses the connection left open (or opens
// one), runs VACUUM when the message says "malformed", stores the trimmed
// address as parameter "ContactEmail" and closes the connection. Errors are
// ignored.
void ErrorReportCloseCatalogue(std::unique_ptr<TSQLiteConnection> &open, TSQLiteConnection *previous, bool touch,
                               const QString &message, const QString &email);
