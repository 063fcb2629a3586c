#include "foundation/files/PathChain.h"

#include "foundation/files/PathText.h"

bool IsSafeChainName(const QString &name)
{
    return name != QLatin1String("..") && !name.contains(QLatin1Char('\\')) && !name.contains(QLatin1Char('/'))
           && !IsDriveLetterPresent(name) && !IsVolumeNamePresent(name);
}

QString pathchain_detail::unsafeNameError(const QString &name)
{
    return QStringLiteral("Unsafe name in the files list: \"%1\"").arg(name);
}
