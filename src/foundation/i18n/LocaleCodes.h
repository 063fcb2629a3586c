#pragma once
#include <QLocale>
#include <QString>

// Windows language identifiers, which the language file uses to pick the
// language of the user's locale.

// The user's locale for messages: LC_ALL, else LC_MESSAGES, else LANG;
// "C", "POSIX" or nothing set give the C locale.
QLocale UserMessagesLocale();

// The language identifier of a locale (0x0409 for en_US, 0x0419 for ru_RU);
// a language without an entry for its territory gets the language's main
// one; the C locale counts as en_US; 0 for a language without any.
int WindowsLangID(const QLocale &locale);

// The identifier as GetLocaleInfo writes LOCALE_ILANGUAGE: four lower-case
// hexadecimal digits ("0409", "0c0a"); empty for 0.
QString LocaleILanguage(const QLocale &locale);
