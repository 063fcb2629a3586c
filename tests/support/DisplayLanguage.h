#pragma once
#include <QString>
#include <memory>

#include "foundation/text/FormatSettings.h"

class TPrlTranslate;

// The program's own language file (build/bin/qk.lng) in one language, with
// the shared words translated, for tests of display texts. Restores "no
// translation" when it ends.
class DisplayLanguage {
public:
    explicit DisplayLanguage(const QString &lang);
    ~DisplayLanguage();
    DisplayLanguage(const DisplayLanguage &) = delete;
    DisplayLanguage &operator=(const DisplayLanguage &) = delete;

private:
    std::unique_ptr<TPrlTranslate> engine_;
};

// Fixed format settings, system and user, while it lives: short date
// dd.mm.yyyy, short time hh:nn, decimal comma, blank between thousands.
class FixedFormats {
public:
    FixedFormats();
    ~FixedFormats();

private:
    TFormatSettings savedUser_;
};
