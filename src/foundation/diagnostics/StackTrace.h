#pragma once
#include <QString>
#include "foundation/text/ErrorContext.h"
#include <QStringList>
#include <exception>

struct TCriticalError;

// Stack lines of the calling thread, innermost first, each in the form
// "(address) {module} [offset] function+0xNN".
QStringList CurrentStack(int skip = 0);

// The stack recorded when the given exception object was thrown (every
// throw records one; see StackTrace.cpp), or empty when none was kept.
QStringList StackOfThrown(const void *exceptionObject);

// Cleans stack lines: a line that begins with "(" loses everything up to
// and including the first ")", and, in such a line only, when it holds "["
// and "]", the part from the first "[" to the first "]" with the one
// character after it. Each line is ended by CR LF.
QString CleanStackText(const QStringList &lines);

// Class name of an exception, ": " and its message.
QString DescribeException(std::exception_ptr e);

// Fills ErrMessage of the record and returns the cleaned stack texts of the
// exception and its nested exceptions, an empty line between two texts.
void GetStackInfo(std::exception_ptr e, TCriticalError &record, QString &stackOut);
