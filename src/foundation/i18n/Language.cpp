/*
 * Chooses the interface language and names the language of a keyboard layout. A stored language id
 * wins; without one the user's locale is turned into a Windows language code, and the translator
 * is asked which of its languages lists that code, so its dictionary has to be loaded before. The
 * keyboard part shares nothing with this: it goes from the layout name through a table to a
 * QLocale language and then to a short text.
 */
#include "foundation/i18n/Language.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/diagnostics/TraceLog.h"
#include "foundation/i18n/LocaleCodes.h"
#include "foundation/i18n/PrlTranslate.h"
#include "foundation/text/QKError.h"
#include "platform/KeyboardLayout.h"

#include <QHash>
#include <langinfo.h>

namespace {

QString localeLanguage(TPrlTranslate *engine, bool trace)
{
    // Thrown outside the try block, so a missing translator reaches the caller, while standard
    // exceptions further down are logged and leave the result as it is.
    if (!engine)
        throw EAssertionFailed(QStringLiteral("GetLocaleLanguage: the translator does not exist"));
    QString result = QStringLiteral("en");
    const QLocale locale = UserMessagesLocale();
    try {
        const QString code = LocaleILanguage(locale);
        if (trace)
            TraceLog(QStringLiteral("LOCALE_ILANGUAGE: ") + code);
        // The first dictionary language that lists the code wins; when none does, "en" stays.
        if (const QString id = engine->GetLangIDbyCODE(code); !id.isEmpty())
            result = id;
    } catch (const std::exception &e) {
        TraceLog(QStringLiteral("<<< Error: GetLocaleLanguage: ") + QString::fromUtf8(e.what())
                 + QStringLiteral(". Result=") + result);
    }
    if (trace) {
        const QString langId = QString::number(WindowsLangID(locale));
        TraceLog(QStringLiteral("GetThreadLocale: ") + langId);
        TraceLog(QStringLiteral("GetUserDefaultLangID: ") + langId);
        // This is the ISO 639-2 code, so an English locale logs "ENG" whatever its territory.
        TraceLog(QStringLiteral("LOCALE_SABBREVLANGNAME: ")
                 + QLocale::languageToCode(locale.language(), QLocale::ISO639Part2).toUpper());
        TraceLog(QStringLiteral("LOCALE_ICOUNTRY: ") + QLocale::territoryToCode(locale.territory()));
        TraceLog(QStringLiteral("LOCALE_SENGCOUNTRY: ") + QLocale::territoryToString(locale.territory()));
        // The character set comes from the C library's current locale, not from the QLocale above.
        TraceLog(QStringLiteral("LOCALE_IDEFAULTANSICODEPAGE: ") + QString::fromLatin1(nl_langinfo(CODESET)));
    }
    return result;
}

// The language of an XKB layout. Most layouts are named after a country.
QLocale::Language layoutLanguage(const QString &layout)
{
    // Several country names are also codes of other languages: "be" is the Belgian layout but the
    // code of Belarusian, "ca" the Canadian one but the code of Catalan. Such names need their
    // entry here.
    static const QHash<QString, QString> table = {
        {"us", "en"}, {"gb", "en"}, {"au", "en"},    {"za", "en"}, {"ru", "ru"}, {"ua", "uk"}, {"by", "be"},
        {"kz", "kk"}, {"de", "de"}, {"at", "de"},    {"ch", "de"}, {"fr", "fr"}, {"be", "fr"}, {"ca", "fr"},
        {"es", "es"}, {"latam", "es"}, {"it", "it"}, {"pt", "pt"}, {"br", "pt"}, {"pl", "pl"}, {"cz", "cs"},
        {"sk", "sk"}, {"hu", "hu"}, {"ro", "ro"},    {"md", "ro"}, {"bg", "bg"}, {"rs", "sr"}, {"hr", "hr"},
        {"si", "sl"}, {"ba", "bs"}, {"mk", "mk"},    {"al", "sq"}, {"gr", "el"}, {"tr", "tr"}, {"se", "sv"},
        {"no", "nb"}, {"dk", "da"}, {"fi", "fi"},    {"is", "is"}, {"ee", "et"}, {"lv", "lv"}, {"lt", "lt"},
        {"nl", "nl"}, {"il", "he"}, {"ara", "ar"},   {"ir", "fa"}, {"jp", "ja"}, {"kr", "ko"}, {"cn", "zh"},
        {"tw", "zh"}, {"vn", "vi"}, {"th", "th"},    {"in", "hi"}, {"ge", "ka"}, {"am", "hy"}, {"az", "az"},
        {"uz", "uz"}, {"kg", "ky"}, {"tj", "tg"},    {"tm", "tk"}, {"mn", "mn"}, {"epo", "eo"},
    };
    const QString name = platform::LayoutOfGroup(layout, 0);
    if (name.isEmpty())
        return QLocale::AnyLanguage;
    // A name without an entry is tried as a language code itself.
    const QString code = table.value(name, name);
    const QLocale::Language language = QLocale::codeToLanguage(code);
    // Callers then have a single value to test for an unknown language.
    return language == QLocale::C ? QLocale::AnyLanguage : language;
}

} // namespace

QString GetLocaleLanguage(bool trace) { return localeLanguage(GV.Translator, trace); }

QString SetLanguage(TPrlTranslate *translator, const TLangParameter &lang)
{
    // An unset read function counts as an empty parameter.
    QString id = lang.read ? lang.read() : QString();
    if (id.isEmpty()) {
        id = localeLanguage(translator, false);
        if (id == QLatin1String("zh") && lang.storeAndSave)
            lang.storeAndSave(id);
    }
    // An id the dictionary lacks leaves the translator's current language unchanged; a stored id
    // is not replaced by the locale's language.
    if (translator->SetLangID(id))
        return {};
    return QStringLiteral("Unable to set the language \"%1\"").arg(id);
}

QString KeyboardLangOfLayout(const QString &layout, int count)
{
    const QLocale::Language language = layoutLanguage(layout);
    if (language == QLocale::AnyLanguage)
        return {};
    QString name;
    if (count == 3)
        // "World" gives the plain name ("English", not "American English").
        name = QLocale(language, QLocale::World).nativeLanguageName();
    else
        name = QLocale::languageToCode(language, QLocale::ISO639Part1);
    // For "ru" a count of 3 cuts "русский" to "рус" and gives "РУС"; a count of 2 keeps the whole
    // two-letter code.
    return name.left(count).toUpper();
}

QString GetKeyboardLang(int count) { return KeyboardLangOfLayout(platform::CurrentKeyboardLayout(), count); }
