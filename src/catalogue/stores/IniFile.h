#pragma once
#include <QString>

// The small INI file GV.IniFile ("qk.ini" in the program folder) that
// other programs of the product write; the keys live in section "var".
// It is UTF-8 or, when it is not valid UTF-8, in the ANSI code page of the
// installation's setting "AnsiCodePage" (windows-1251 unless set).

// The key's value, or the default when the file or the key is missing or
// the file cannot be read after the retries. Never raises.
QString Read_INI_file(const QString &key, const QString &defaultValue);
// Deletes the key from section "var" and writes the file back in the
// encoding it was read in; error empty on success.
void DeleteParam_INI_file(const QString &key, QString &error);

QString IniAnsiCodePage();

// Tries and pause of the reader; tests shorten them.
struct IniFileRetries {
    int tries = 5;
    int pauseMs = 100;
};
IniFileRetries &IniFileRetrySettings();
