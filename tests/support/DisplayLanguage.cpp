/*
 * Changes program-wide display settings for the lifetime of an object and puts them back in its
 * destructor: one class the language, the other the date, time and number formats.
 */
#include "support/DisplayLanguage.h"
#include "support/TempDir.h"

#include "foundation/i18n/PrlTranslate.h"
#include "foundation/text/CommonStrings.h"
#include "foundation/text/FormatSettings.h"
#include "foundation/text/SizeText.h"

#include <QLocale>

#include <stdexcept>

DisplayLanguage::DisplayLanguage(const QString &lang) : engine_(std::make_unique<TPrlTranslate>())
{
    // On failure this throws before the shared strings are touched; the destructor does not run
    // then, but engine_ is still freed.
    const QString error = engine_->InitDictionary(ProgramDir() + QStringLiteral("/qk.lng"));
    if (!error.isEmpty() || !engine_->SetLangID(lang))
        throw std::runtime_error(("cannot load the language " + lang + ": " + error).toStdString());
    TranslateCommonStrings();
}

DisplayLanguage::~DisplayLanguage()
{
    // The engine has to go first: while it lives, the strings would be translated again.
    engine_.reset();
    TranslateCommonStrings(); // back to the built-in texts
}

FixedFormats::FixedFormats() : savedUser_(UserFormatSettings())
{
    TFormatSettings fs = TFormatSettings::FromLocale(QLocale::c());
    // "/" is a placeholder for DateSeparator, so 5 March 2024 reads 05.03.2024. Minutes are "nn"
    // because "mm" means months.
    fs.ShortDateFormat = QStringLiteral("dd/mm/yyyy");
    fs.ShortTimeFormat = QStringLiteral("hh:nn");
    fs.LongTimeFormat = QStringLiteral("hh:nn:ss");
    fs.DateSeparator = QLatin1Char('.');
    fs.TimeSeparator = QLatin1Char(':');
    fs.DecimalSeparator = QLatin1Char(',');
    fs.ThousandSeparator = QLatin1Char(' ');
    SetSystemFormatSettings(fs);
    SetUserFormatSettings(fs);
}

FixedFormats::~FixedFormats()
{
    ResetSystemFormatSettings();
    SetUserFormatSettings(savedUser_);
}
