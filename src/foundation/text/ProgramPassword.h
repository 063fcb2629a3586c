#pragma once
#include <QString>

// The program password "p" and the control answer "a" are kept as salted
// slow hashes: "$pbkdf2-sha256$" + iterations + "$" + Base64 salt + "$" +
// Base64 hash. The leading "$" tells them from the older stored forms (a
// scrambled password never has one: Base64 has no "$"). Checks run in
// constant time; an older form is still accepted, and its owner replaces
// it by the hash when it reads it.

// The cost of a new hash; a stored hash keeps its own. Tests lower it.
inline constexpr int kProgramPasswordIterations = 600000;
int &ProgramPasswordIterations();

bool IsPasswordHash(const QString &stored);
QString HashProgramPassword(const QString &password);
// True when the typed password is the stored one: a hash, or the older
// scrambled form (EncryptLightQK).
bool CheckProgramPassword(const QString &typed, const QString &stored);

// A control answer as it is compared: lower-cased, without blanks.
QString NormalizeControlAnswer(const QString &answer);
// The hash of the normalised answer.
QString HashControlAnswer(const QString &answer);
// True when the typed answer is the stored one: a hash, or the older plain
// answer; both compared normalised.
bool CheckControlAnswer(const QString &typed, const QString &stored);
