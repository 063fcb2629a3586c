#pragma once
#include <QString>
#include <exception>
#include <utility>

#include "foundation/text/QKError.h"

// Errors in the stored texts of a task's row name the task and the column:
// "Task "Documents" (id=7), column Cond: <what is wrong>".
QString TaskColumnError(int taskId, const QString &taskName, const char *column, const QString &message);

// The message of an exception as the error texts show it.
QString ExceptionMessage(const std::exception &e);

// Runs read on a column's text; an exception it raises comes back as a
// QKError with TaskColumnError's text (the hidden text it set stays).
template <typename Read>
auto ReadTaskColumn(int taskId, const QString &taskName, const char *column, Read &&read) -> decltype(read())
{
    try {
        return std::forward<Read>(read)();
    } catch (const std::exception &e) {
        throw QKError(TaskColumnError(taskId, taskName, column, ExceptionMessage(e)));
    }
}
