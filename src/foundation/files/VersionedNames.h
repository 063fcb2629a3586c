#pragma once
#include <QString>

#include "foundation/text/DateTime.h"

// Versioned file names: "name (v007).ext". The first " (v" and the first
// ")." of a name are meant throughout.

// Three digits up to 999 ("a (v007).txt"); larger numbers keep all their
// digits ("a (v1234).txt"), so that they never meet a smaller version.
QString AddFileName_VerNum(const QString &name, qint16 n);
// A modification-date version: the template's date placeholders ("[YYYY]",
// "[MM]" ...) filled from the date: "a (v2026-03-05).txt".
QString AddFileName_ModifDate(const QString &name, const QString &templ, TDateTime dt);
// The version number, 0 when there is none or it is not a number.
int ExtractFileName_VerNum(const QString &name);
// "a (v007).txt" -> "a.txt"; other names stay as they are.
QString DeleteFileName_Version(const QString &name);
bool IsFileName_Versioned(const QString &name);

// The date stamp of a file name: DDMMYYYY-hhmmss.
QString LDateTimeFull(TDateTime dt);
