/*
 * Judges the form of a mail address by its characters alone, without asking a server, after
 * comparing it with a short list of refused domains.
 */
#include "foundation/net/MailAddress.h"
#include "foundation/diagnostics/InstallSettings.h"
#include "foundation/text/ErrorContext.h"
#include "foundation/text/Translate.h"

#include <QStringList>

namespace {

// Look-alike mail domains that are refused: one always, one while the
// interface speaks Russian.
QStringList rejectedEmailDomains()
{
    QStringList domains{InstallSetting(QStringLiteral("RejectedEmailDomain"), QStringLiteral("lookalike.example"))};
    // Without a translation engine only the first domain applies.
    ITranslationEngine *engine = TranslationEngine();
    if (engine && engine->CurrentLangID() == QLatin1String("ru"))
        domains << InstallSetting(QStringLiteral("RejectedEmailDomain_ru"), QStringLiteral("lookalike-ru.example"));
    return domains;
}

} // namespace

qint8 IsValidEmail(const QString &text)
{
    try {
        // Matches anywhere after an "@", so a longer domain that begins with a refused one is
        // refused as well. A blank setting is skipped, as it would match every address.
        for (const QString &domain : rejectedEmailDomains())
            if (!domain.trimmed().isEmpty() && text.contains(QLatin1Char('@') + domain.trimmed(), Qt::CaseInsensitive))
                return -1;
        if (text.trimmed().isEmpty())
            return 0;
        if (text.count(QLatin1Char('@')) != 1 || !text.contains(QLatin1Char('.')))
            return -1;
        // Only ASCII letters and digits pass, so domains with other letters must come in their
        // ASCII form.
        for (QChar c : text)
            if (!(c.unicode() < 128 && c.isLetterOrNumber()) && !QStringLiteral("+-.@_").contains(c))
                return -1;
        if (text.contains(QLatin1String("..")) || text.contains(QLatin1String("@."))
            || text.contains(QLatin1String(".@")) || text.startsWith(QLatin1Char('.'))
            || text.startsWith(QLatin1Char('@')) || text.endsWith(QLatin1Char('.')) || text.endsWith(QLatin1Char('@')))
            return -1;
        return 1;
    } catch (...) {
        // Records the address being checked, then lets the exception go on.
        SetHiddenText(QStringLiteral("isValidEmail: email=") + text);
        throw;
    }
}

