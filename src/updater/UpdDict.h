#pragma once
#include <QString>
#include <QStringList>

// The updater's own small dictionary: its texts in ten languages, kept
// apart from the language file (its item numbers are a numbering of their
// own). The lines follow the item layout of the language file.

// The built-in dictionary's lines, filled once by LoadDict.
QStringList &SLDict();
// Fills SLDict (again from the start when it already holds lines).
void LoadDict();

// The text of a literal "[n]..." in the language: the dictionary's message n
// of that language, "<br>" turned into CR LF. A literal without a leading
// bracketed number, or an item or language the dictionary lacks, comes back
// unchanged. Raises EAssertionFailed when the dictionary is empty.
QString TRLocal(const QString &literal, const QString &lang);

// A literal of the built-in dictionary: "[n]" + the Russian text.
QString UpdLiteral(int n);

// "major.minor" as major * 10 + minor; the minor part is cut at its first
// blank and then at its first ".". Raises EAssertionFailed "Incorrect ver="
// + text for a text without "." or with a part that is no whole number.
int VerToInt(const QString &text);
