#pragma once
#include <QString>
#include <stdexcept>

// The program's own exception class. Its stack text is taken where it is
// raised (see StackTrace.h); the message is kept as UTF-16 text.
class QKError : public std::runtime_error {
public:
    explicit QKError(const QString &message);
    const QString &message() const { return message_; }

private:
    QString message_;
};

// A failed assertion: an internal rule broken by the code or by stored data.
class EAssertionFailed : public QKError {
public:
    using QKError::QKError;
};

// A text that does not read as the number or date-time asked for.
class EConversionFailed : public QKError {
public:
    using QKError::QKError;
};
