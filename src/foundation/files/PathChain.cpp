/*
 * Decides whether a listed name may become part of a target path, and words the error for one that
 * may not.
 */
#include "foundation/files/PathChain.h"

#include "foundation/files/PathText.h"
#include "foundation/text/MessageFormat.h"
#include "foundation/text/Translate.h"

bool IsSafeChainName(const QString &name, bool backslashParts)
{
    if (backslashParts && name.contains(QLatin1Char('\\'))) {
        // One bad piece rejects the whole name: "a\b.txt" passes, "a\..\b" fails on its middle
        // piece and "a\" on the empty last one. The pieces hold no backslash, so the call goes one
        // level deep.
        for (const QString &part : name.split(QLatin1Char('\\')))
            if (part.isEmpty() || !IsSafeChainName(part))
                return false;
        return true;
    }
    return name != QLatin1String("..") && !name.contains(QLatin1Char('\\')) && !name.contains(QLatin1Char('/'))
           && !IsDriveLetterPresent(name) && !IsVolumeNamePresent(name);
}

QString pathchain_detail::unsafeNameError(const QString &name)
{
    // A name that is safe but for its "\" (a file of a server): said as such.
    if (IsSafeChainName(name, true))
        return Format(Tr(QStringLiteral("[10052]Имя \"%s\" содержит символ \"\\\", который не может быть в пути к файлу здесь.")),
                      name);
    return QStringLiteral("Unsafe name in the files list: \"%1\"").arg(name);
}
