#pragma once
// The locales that the number and date tables run under.
#include "foundation/text/FormatSettings.h"

#include <QLocale>

struct LocaleColumn {
    const char *name;
    TFormatSettings fs;
};

inline const LocaleColumn *TestLocales()
{
    static const LocaleColumn locales[3] = {
        {"ru_RU", TFormatSettings::FromLocale(QLocale(QStringLiteral("ru_RU")))},
        {"en_US", TFormatSettings::FromLocale(QLocale(QStringLiteral("en_US")))},
        {"de_DE", TFormatSettings::FromLocale(QLocale(QStringLiteral("de_DE")))},
    };
    return locales;
}

// One row: the input and the expected text under ru_RU, en_US and de_DE.
struct ThreeWay {
    const char *input;
    const char *expected[3];
};
