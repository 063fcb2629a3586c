/*
 * Holds one set of functions for the whole process under a mutex; readers get a copy, so they call
 * the functions without holding the lock.
 */
#include "catalogue/ConnectionStringTexts.h"

#include "foundation/QKError.h"

#include <mutex>

namespace {
std::mutex g_lock;
TConnectionStringTexts g_texts;
} // namespace

void SetConnectionStringTexts(TConnectionStringTexts texts)
{
    std::lock_guard lock(g_lock);
    g_texts = std::move(texts);
}

TConnectionStringTexts ConnectionStringTexts()
{
    std::lock_guard lock(g_lock);
    if (!g_texts.getVal || !g_texts.uniqueKey || !g_texts.displayText)
        throw EAssertionFailed(QStringLiteral("ConnectionStringTexts: the connection string functions are not installed"));
    return g_texts;
}
