/*
 * Wraps event delivery in a catch, so an exception from a handler stops here and the event counts
 * as not handled.
 */
#include "main/QKApplication.h"
#include "foundation/diagnostics/ExceptionHandler.h"

QKApplication::QKApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool QKApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        // With no handler installed the exception is dropped.
        if (TNotifyExceptionClass *h = GlobalExceptionHandler())
            h->AllExceptions(receiver, std::current_exception());
        return false;
    }
}
