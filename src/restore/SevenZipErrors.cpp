/*
 * Builds the messages and exceptions through which 7-Zip result codes reach the rest of the
 * program. SevenZipCheck turns a code other than S_OK into an E7zError worded by
 * SevenZipResultText, while item results have their own numbering and go through
 * SevenZipOperationResultText. E7zItemError gathers several item failures into one message and
 * keeps the list beside it for callers that need the single items.
 */
#include "restore/SevenZipErrors.h"
#include "foundation/diagnostics/TraceLog.h"

#include <cstring>

using namespace sevenzip;

E7zError::E7zError(const QString &message, HRESULT code) : QKError(message), code_(code) {}

E7zAbort::E7zAbort() : E7zError(SevenZipResultText(E_ABORT), E_ABORT) {}

namespace {
// Failures at items 3 and 5 give "item 3: CRC error; item 5: Data error"; an empty list gives an
// empty text.
QString failuresText(const QList<T7zItemFailure> &failures)
{
    QStringList parts;
    for (const T7zItemFailure &f : failures)
        parts << QStringLiteral("item %1: %2").arg(f.index).arg(f.text);
    return parts.join(QStringLiteral("; "));
}
} // namespace

E7zItemError::E7zItemError(const QList<T7zItemFailure> &failures)
    : E7zError(failuresText(failures)), failures_(failures)
{
}

QString SevenZipResultText(HRESULT code)
{
    switch (code) {
    case S_OK:
        return QStringLiteral("The operation completed successfully");
    case S_FALSE:
        return QStringLiteral("The operation did not complete");
    case E_NOTIMPL:
        return QStringLiteral("Not implemented");
    case E_NOINTERFACE:
        return QStringLiteral("No such interface supported");
    case E_ABORT:
        return QStringLiteral("Operation aborted");
    case E_FAIL:
        return QStringLiteral("Unspecified error");
    case E_OUTOFMEMORY:
        return QStringLiteral("Not enough memory");
    case E_INVALIDARG:
        return QStringLiteral("The parameter is incorrect");
    case E_NEGATIVE_SEEK:
        return QStringLiteral("An attempt was made to move the file pointer before the beginning of the file");
    case HRESULT(0x80040111u):
        return QStringLiteral("The library has no handler for this format");
    default:
        break;
    }
    // On Linux the library wraps errno values as system errors (facility 7).
    const auto u = std::uint32_t(code);
    // The codes named above are matched first and keep their own text. From the others in this
    // range the low 16 bits are the errno, so 0x80070002 becomes the system's text for errno 2.
    if ((u & 0xFFFF0000u) == 0x80070000u)
        return QString::fromLocal8Bit(std::strerror(int(u & 0xFFFFu)));
    // Padding keeps eight digits, so code 0x2 reads "Error 0x00000002".
    return QStringLiteral("Error 0x") + QString::number(u, 16).toUpper().rightJustified(8, QLatin1Char('0'));
}

QString SevenZipOperationResultText(qint32 operationResult)
{
    switch (operationResult) {
    case kOpOK:
        return QStringLiteral("OK");
    case kOpUnsupportedMethod:
        return QStringLiteral("Unsupported compression method");
    case kOpDataError:
        return QStringLiteral("Data error");
    case kOpCRCError:
        return QStringLiteral("CRC error");
    case kOpUnavailable:
        return QStringLiteral("Unavailable data");
    case kOpUnexpectedEnd:
        return QStringLiteral("Unexpected end of data");
    case kOpDataAfterEnd:
        return QStringLiteral("There are some data after the end of the payload data");
    case kOpIsNotArc:
        return QStringLiteral("Is not archive");
    case kOpHeadersError:
        return QStringLiteral("Headers error");
    case kOpWrongPassword:
        return QStringLiteral("Wrong password");
    default:
        return QStringLiteral("Unknown error %1").arg(operationResult);
    }
}

void SevenZipCheck(HRESULT code)
{
    // S_FALSE throws too, although it is a success code by the COM convention, so a caller that
    // expects it must test the code itself.
    if (code != S_OK)
        throw E7zError(SevenZipResultText(code), code);
}

void Log7zFailure(const char *where, const QString &message)
{
    TraceLog(QString::fromLatin1(where) + QStringLiteral(": ") + message);
}
