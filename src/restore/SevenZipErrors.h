#pragma once
// Errors of the 7-Zip binding: the exception family, the texts of the
// library's result codes and item results, and the binding's log line.
#include <QList>
#include <QString>

#include "foundation/text/QKError.h"
#include "restore/SevenZipInterfaces.h"

// An error of the binding or of the library; code() is the library's
// result code where there is one.
class E7zError : public QKError {
public:
    explicit E7zError(const QString &message, sevenzip::HRESULT code = sevenzip::E_FAIL);
    sevenzip::HRESULT code() const { return code_; }

private:
    sevenzip::HRESULT code_;
};

// Raised inside a callback to stop the library's work (it answers E_ABORT).
class E7zAbort : public E7zError {
public:
    E7zAbort();
};

// Items whose extraction did not succeed: each with its index, the
// library's item result (or -1 when the run itself failed) and the text.
struct T7zItemFailure {
    quint32 index = 0;
    qint32 result = -1;
    QString text;
};

class E7zItemError : public E7zError {
public:
    explicit E7zItemError(const QList<T7zItemFailure> &failures);
    const QList<T7zItemFailure> &failures() const { return failures_; }

private:
    QList<T7zItemFailure> failures_;
};

// The text for a result code of the library ("Unspecified error", ...).
QString SevenZipResultText(sevenzip::HRESULT code);
// The text for an item result of an extraction ("CRC error", ...).
QString SevenZipOperationResultText(qint32 operationResult);
// Any result other than S_OK becomes an E7zError with its text.
void SevenZipCheck(sevenzip::HRESULT code);

// One line in the trace log: class and operation, ": " and the message.
void Log7zFailure(const char *where, const QString &message);
