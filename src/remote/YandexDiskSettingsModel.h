#pragma once
#include <QString>

#include "remote/ConnectionChecks.h"

// The Yandex Disk token dialog without its widgets: the authorisation
// address and the check of a pasted token, which saves the connection.

// "https://" + the OAuth host + "/authorize?..." with the program's client id
// (implicit grant: the service shows the token to the user).
QString YandexAuthorizeAddress();

struct TTokenOutcome {
    TDialogBox Box;
    QString Reference; // the saved row; empty when the token was not taken
    bool TokenField = false; // the warning concerns the token field
};

// Asks the service for the token's account (the token as pasted, not
// trimmed); on success saves "login=...#access_token=..." as kind 4 (the
// row of the same login is renewed) with the description.
TTokenOutcome Process_AccessToken(const QString &token, const QString &description);
