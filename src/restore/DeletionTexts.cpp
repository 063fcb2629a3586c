/*
 * Builds the messages for deletions that fail or end in part; fixed phrases go through Tr before
 * values are filled in.
 */
#include "restore/DeletionTexts.h"

#include "foundation/text/MessageFormat.h"
#include "foundation/text/QKError.h"
#include "foundation/text/Translate.h"

QString ExceptionText(const std::exception &e)
{
    // The cast works on the caught object itself, so pass the exception by reference: a copy
    // sliced to std::exception would lose its message().
    if (const auto *qk = dynamic_cast<const QKError *>(&e))
        return qk->message();
    return QString::fromLocal8Bit(e.what());
}

QString DeletedFromListOnlyText()
{
    return Tr(QStringLiteral(
        "[726]Резервная копия была удалена только из списка. Удалите файлы резервной копии с диска самостоятельно."));
}

QString DiskNotAccessibleText(const QString &disk)
{
    return Format(Tr(QStringLiteral("[1106]Диск \"%s\" недоступен.")), disk);
}

QString HostNotAccessibleText(const QString &host)
{
    return Format(Tr(QStringLiteral("[795]Хост \"%s\" недоступен.")), host);
}

QString PartlyDeletedWarning(qint64 deleted, qint64 total, const QString &previousError)
{
    QString text = QStringLiteral("Warning: ") + Tr(QStringLiteral("[328]Удалено")) + QLatin1Char(' ')
                   + QString::number(deleted) + QLatin1Char(' ') + Tr(QStringLiteral("[158]из")) + QLatin1Char(' ')
                   + QString::number(total) + QStringLiteral(". ")
                   + Tr(QStringLiteral("[721]Не все файлы были удалены. Удалите оставшиеся файлы самостоятельно."));
    // For 3 of 5 files the text ends its count with "3", the translated "[158]" and "5. ";
    // previousError adds a space only when there is something to append.
    if (!previousError.isEmpty())
        text += QLatin1Char(' ') + previousError;
    return text;
}
