/*
 * Words the error of a task's column and picks the readable message out of an exception.
 */
#include "foundation/stored/ColumnErrors.h"
#include "foundation/text/MessageFormat.h"
#include "foundation/text/Translate.h"

QString TaskColumnError(int taskId, const QString &taskName, const char *column, const QString &message)
{
    return Format(Tr(QStringLiteral("[9040]Задание \"%s\" (id=%d), столбец %s: %s")), taskName, taskId,
                  QString::fromLatin1(column), message);
}

QString ExceptionMessage(const std::exception &e)
{
    // A QKError gives its own message; what() of other exceptions is read as UTF-8.
    if (const auto *own = dynamic_cast<const QKError *>(&e))
        return own->message();
    return QString::fromUtf8(e.what());
}
