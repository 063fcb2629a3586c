/*
 * Holds the registered engine in an atomic pointer without owning it; Tr loads it once for both
 * test and call.
 */
#include "foundation/text/Translate.h"

#include <atomic>

namespace {
std::atomic<ITranslationEngine *> g_engine{nullptr};
}

void RegisterTranslationEngine(ITranslationEngine *engine) { g_engine = engine; }

ITranslationEngine *TranslationEngine() { return g_engine; }

QString Tr(const QString &text, const QString &lang)
{
    ITranslationEngine *engine = g_engine;
    return engine ? engine->Translate(text, lang) : text;
}
