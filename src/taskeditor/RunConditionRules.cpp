/*
 * Supplies dialog settings and resulting texts for the run conditions page from the arguments
 * alone, keeping no state.
 */
#include "taskeditor/RunConditionRules.h"

#include "foundation/text/Translate.h"

TConditionPathDialog ConditionPathDialog(int objectType)
{
    if (objectType == 2)
        return {false, Tr(QStringLiteral("[489]Укажите файл"))};
    return {true, Tr(QStringLiteral("[490]Укажите папку"))};
}

QString ConditionPathAfterChoice(const QString &current, const QString &chosen, bool folder)
{
    if (chosen.isEmpty() || (folder && chosen.trimmed().isEmpty()))
        return current;
    return chosen;
}

QString ProcessNameOfFile(const QString &path)
{
    // Without a separator both searches give -1, so mid(0) returns the whole text.
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
    return path.mid(cut + 1);
}
