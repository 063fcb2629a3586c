#pragma once
#include <QString>

class TSQLiteConnection;

// The program password "p" and the control answer "a" of the parameter
// list, kept as hashes (foundation/text/ProgramPassword.h). An empty or
// missing "p" means no password.

// Replaces an older stored form of "p" (scrambled) or "a" (plain) by its
// hash, written to the catalogue at once; hashes stay as they are.
void HashStoredPasswords(TSQLiteConnection *cn);

bool IsProgramPasswordSet();
// The checks of a typed password and a typed control answer against the
// stored values (older forms are hashed first).
bool CheckStoredProgramPassword(TSQLiteConnection *cn, const QString &typed);
bool CheckStoredControlAnswer(TSQLiteConnection *cn, const QString &typed);
