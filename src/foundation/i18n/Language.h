#pragma once
#include <QString>
#include <functional>

class TPrlTranslate;

// The language id ("en", "ru", ...) of the user's locale among the
// languages of GV.Translator; "en" when none fits. With trace, the locale's
// details go to the trace log.
QString GetLocaleLanguage(bool trace);

// The parameter "Lang" of the parameter store, as SetLanguage uses it.
struct TLangParameter {
    std::function<QString()> read;
    // Sets the parameter and saves the parameters to the catalogue.
    std::function<void(const QString &)> storeAndSave;
};

// Chooses and sets the interface language: the parameter "Lang", else the
// locale's language (stored only when it is "zh"). An error text, empty on
// success.
QString SetLanguage(TPrlTranslate *translator, const TLangParameter &lang);

// The language of the current keyboard layout as count (2 or 3) upper-case
// letters: "EN"/"RU" with 2, the native name's start ("ENG", "РУС") with 3.
// Empty when the desktop does not tell the layout.
QString GetKeyboardLang(int count);
// The same for a given XKB layout name ("us", "ru", "de(neo)").
QString KeyboardLangOfLayout(const QString &layout, int count);
