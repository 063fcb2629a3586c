#pragma once
#include <QString>

// Versioned file names: "name (v007).ext". The first " (v" and the first
// ")." of a name are meant throughout.

// Three digits up to 999 ("a (v007).txt"); larger numbers keep all their
// digits ("a (v1234).txt"), so that they never meet a smaller version.
QString AddFileName_VerNum(const QString &name, qint16 n);
// The version number, 0 when there is none or it is not a number.
int ExtractFileName_VerNum(const QString &name);
// "a (v007).txt" -> "a.txt"; other names stay as they are.
QString DeleteFileName_Version(const QString &name);
bool IsFileName_Versioned(const QString &name);
