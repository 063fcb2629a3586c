#pragma once
#include <QString>

// The translation of numbered message literals ("[425]Файл"). The engine
// registers itself here when it is created; without an engine a text is
// returned as it stands.
class ITranslationEngine {
public:
    virtual ~ITranslationEngine() = default;
    virtual QString Translate(const QString &text, const QString &lang) = 0;
    virtual QString CurrentLangID() const = 0;
};

void RegisterTranslationEngine(ITranslationEngine *engine); // nullptr unregisters
ITranslationEngine *TranslationEngine();

QString Tr(const QString &text, const QString &lang = QString());
