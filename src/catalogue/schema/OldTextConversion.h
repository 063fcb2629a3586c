#pragma once
#include <QByteArray>
#include <QString>

#include "catalogue/schema/SchemaUpgrade.h"

// Catalogues written before 4.2.0.0 kept their texts in the system's ANSI
// code page (the installation's setting "AnsiCodePage"). The upgrade reads
// them from the copy made before it and writes them back as Unicode.

// True when ten times the major plus the minor number is below 42
// ("2.3", "4.0.0.1"); false for "4.2.0.0" and later, and for a text that
// is no version.
bool IsBeforeUnicodeTexts(const QString &version);

// Reads the texts of Tasks, Backups and the parameters from the copy
// (u.copyPath) and writes them into the catalogue; qk.ini and the trace log
// follow once the upgrade is committed. Raises QKError when the copy cannot
// be opened.
void ConvertOldTexts(TUpgradeState &u);

// A path or message as the upgrade's trace lines quote it: "text".
inline QString InDoubleQuotes(const QString &text) { return QLatin1Char('"') + text + QLatin1Char('"'); }

// Raw bytes of an old text decoded with the installation's ANSI code page.
QString DecodeAnsi(const QByteArray &bytes);
// A text file as UTF-8: every line that is not valid UTF-8 yet is decoded
// with the ANSI code page; a file that is valid UTF-8 throughout is not
// touched, so running it again changes nothing. Error text, empty on success.
QString ConvertFileAnsiToUtf8(const QString &path);
