#pragma once
#include <QString>

// The record of the last critical error: its message, stack text and the
// context of the routine it passed through.
struct TCriticalError {
    QString ErrMessage;
    QString StackInfo;
    QString HiddenText;
};

extern TCriticalError CriticalError;

// Sets HiddenText to a routine's context before the exception is raised again
// (secrets in it are masked).
void SetHiddenText(const QString &context);
// Puts a wrapping routine's context in front of the text already there.
void PrependHiddenText(const QString &context);
