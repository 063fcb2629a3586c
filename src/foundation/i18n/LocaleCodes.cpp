/*
 * Reads the user's locale from the environment and maps a locale to its Windows language
 * identifier, as a number or as hexadecimal text. The number comes from a fixed table, searched
 * first for the language with its territory and then for the language alone. The text form is
 * built from the number, so both follow the same fallbacks.
 */
#include "foundation/i18n/LocaleCodes.h"

#include <QHash>

namespace {

// Tags are compared as exact text with the codes QLocale gives, so a new entry needs a lower-case
// language and an upper-case territory.
struct LangEntry {
    const char *tag; // language, or language "_" territory
    int id;
};

// The language alone stands for its main (default) identifier.
constexpr LangEntry kLangIds[] = {
    {"af", 0x0436},    {"am", 0x045e},    {"ar", 0x0401},    {"ar_IQ", 0x0801}, {"ar_EG", 0x0c01},
    {"ar_LY", 0x1001}, {"ar_DZ", 0x1401}, {"ar_MA", 0x1801}, {"ar_TN", 0x1c01}, {"ar_OM", 0x2001},
    {"ar_YE", 0x2401}, {"ar_SY", 0x2801}, {"ar_JO", 0x2c01}, {"ar_LB", 0x3001}, {"ar_KW", 0x3401},
    {"ar_AE", 0x3801}, {"ar_BH", 0x3c01}, {"ar_QA", 0x4001}, {"az", 0x042c},    {"be", 0x0423},
    {"bg", 0x0402},    {"bn", 0x0445},    {"bs", 0x141a},    {"ca", 0x0403},    {"cs", 0x0405},
    {"cy", 0x0452},    {"da", 0x0406},    {"de", 0x0407},    {"de_CH", 0x0807}, {"de_AT", 0x0c07},
    {"de_LU", 0x1007}, {"de_LI", 0x1407}, {"el", 0x0408},    {"en", 0x0409},    {"en_GB", 0x0809},
    {"en_AU", 0x0c09}, {"en_CA", 0x1009}, {"en_NZ", 0x1409}, {"en_IE", 0x1809}, {"en_ZA", 0x1c09},
    {"en_JM", 0x2009}, {"en_BZ", 0x2809}, {"en_TT", 0x2c09}, {"en_ZW", 0x3009}, {"en_PH", 0x3409},
    {"en_IN", 0x4009}, {"en_MY", 0x4409}, {"en_SG", 0x4809}, {"es", 0x0c0a},    {"es_MX", 0x080a},
    {"es_GT", 0x100a}, {"es_CR", 0x140a}, {"es_PA", 0x180a}, {"es_DO", 0x1c0a}, {"es_VE", 0x200a},
    {"es_CO", 0x240a}, {"es_PE", 0x280a}, {"es_AR", 0x2c0a}, {"es_EC", 0x300a}, {"es_CL", 0x340a},
    {"es_UY", 0x380a}, {"es_PY", 0x3c0a}, {"es_BO", 0x400a}, {"es_SV", 0x440a}, {"es_HN", 0x480a},
    {"es_NI", 0x4c0a}, {"es_PR", 0x500a}, {"es_US", 0x540a}, {"et", 0x0425},    {"eu", 0x042d},
    {"fa", 0x0429},    {"fi", 0x040b},    {"fo", 0x0438},    {"fr", 0x040c},    {"fr_BE", 0x080c},
    {"fr_CA", 0x0c0c}, {"fr_CH", 0x100c}, {"fr_LU", 0x140c}, {"fr_MC", 0x180c}, {"ga", 0x083c},
    {"gl", 0x0456},    {"gu", 0x0447},    {"he", 0x040d},    {"hi", 0x0439},    {"hr", 0x041a},
    {"hr_BA", 0x101a}, {"hu", 0x040e},    {"hy", 0x042b},    {"id", 0x0421},    {"is", 0x040f},
    {"it", 0x0410},    {"it_CH", 0x0810}, {"ja", 0x0411},    {"ka", 0x0437},    {"kk", 0x043f},
    {"km", 0x0453},    {"kn", 0x044b},    {"ko", 0x0412},    {"ky", 0x0440},    {"lo", 0x0454},
    {"lt", 0x0427},    {"lv", 0x0426},    {"mk", 0x042f},    {"ml", 0x044c},    {"mn", 0x0450},
    {"mr", 0x044e},    {"ms", 0x043e},    {"ms_BN", 0x083e}, {"mt", 0x043a},    {"nb", 0x0414},
    {"ne", 0x0461},    {"nl", 0x0413},    {"nl_BE", 0x0813}, {"nn", 0x0814},    {"pa", 0x0446},
    {"pl", 0x0415},    {"pt", 0x0416},    {"pt_PT", 0x0816}, {"ro", 0x0418},    {"ro_MD", 0x0818},
    {"ru", 0x0419},    {"ru_MD", 0x0819}, {"si", 0x045b},    {"sk", 0x041b},    {"sl", 0x0424},
    {"sq", 0x041c},    {"sr", 0x281a},    {"sv", 0x041d},    {"sv_FI", 0x081d}, {"sw", 0x0441},
    {"ta", 0x0449},    {"te", 0x044a},    {"tg", 0x0428},    {"th", 0x041e},    {"tk", 0x0442},
    {"tr", 0x041f},    {"tt", 0x0444},    {"uk", 0x0422},    {"ur", 0x0420},    {"uz", 0x0443},
    {"vi", 0x042a},    {"zh", 0x0804},    {"zh_TW", 0x0404}, {"zh_HK", 0x0c04}, {"zh_SG", 0x1004},
    {"zh_MO", 0x1404},
};

const QHash<QString, int> &langIds()
{
    // Built once, on the first call, and only read afterwards. If a tag stood in the list twice,
    // the later entry would win.
    static const QHash<QString, int> table = [] {
        QHash<QString, int> t;
        for (const LangEntry &e : kLangIds)
            t.insert(QString::fromLatin1(e.tag), e.id);
        return t;
    }();
    return table;
}

} // namespace

QLocale UserMessagesLocale()
{
    // The first variable that is not empty decides alone, even if its value names no known locale;
    // one set to an empty text counts as not set.
    for (const char *var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString value = qEnvironmentVariable(var);
        if (value.isEmpty())
            continue;
        // Cuts the character set and the modifier: "de_DE.UTF-8@euro" becomes "de_DE". "C.UTF-8"
        // becomes "C" and so is caught by the next test.
        const QString name = value.section(QLatin1Char('.'), 0, 0).section(QLatin1Char('@'), 0, 0);
        if (name == QLatin1String("C") || name == QLatin1String("POSIX"))
            return QLocale::c();
        // QLocale falls back to the C locale for a name it does not know, and WindowsLangID then
        // counts that as en_US.
        return QLocale(name);
    }
    return QLocale::c();
}

int WindowsLangID(const QLocale &locale)
{
    // Tested first because the table has no entry for the C locale; the lookup below would give 0.
    if (locale.language() == QLocale::C)
        return 0x0409;
    // Only two-letter codes are asked for, as the table holds no others; a language without one
    // finds no entry and ends as 0.
    const QString language = QLocale::languageToCode(locale.language(), QLocale::ISO639Part1);
    const QString territory = QLocale::territoryToCode(locale.territory());
    const QHash<QString, int> &table = langIds();
    // de_AT has its own entry, 0x0c07. de_DE has none and takes that of "de", 0x0407, in the last
    // line.
    if (const auto it = table.constFind(language + QLatin1Char('_') + territory); it != table.constEnd())
        return it.value();
    return table.value(language, 0);
}

QString LocaleILanguage(const QLocale &locale)
{
    const int id = WindowsLangID(locale);
    // Padded with zeros to four digits, 0x409 becomes "0409". The digits must stay lower-case,
    // since GetLangIDbyCODE compares them with the dictionary's codes case-sensitively.
    return id ? QStringLiteral("%1").arg(id, 4, 16, QLatin1Char('0')) : QString();
}
