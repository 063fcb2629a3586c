/*
 * Stores the message twice: UTF-8 for what(), UTF-16 for message().
 */
#include "foundation/text/QKError.h"

QKError::QKError(const QString &message) : std::runtime_error(message.toStdString()), message_(message) {}
