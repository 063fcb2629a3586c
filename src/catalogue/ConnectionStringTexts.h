#pragma once
#include <QString>
#include <functional>

// What the saved connections need to know of the connection strings of
// each kind. The code that owns those strings installs these at start-up.
struct TConnectionStringTexts {
    // The value of a key in a "#"-joined key=value string.
    std::function<QString(const QString &text, const QString &key)> getVal;
    // The identity key of a connection string of kind 2, 3, 4, 5 or 9: two
    // strings with equal keys describe the same place or account.
    std::function<QString(int kind, const QString &settings)> uniqueKey;
    // The text that names a saved connection in a list of connections.
    std::function<QString(int kind, const QString &settings)> displayText;
};
void SetConnectionStringTexts(TConnectionStringTexts texts);
// Raises EAssertionFailed when a needed function was not installed.
TConnectionStringTexts ConnectionStringTexts();
