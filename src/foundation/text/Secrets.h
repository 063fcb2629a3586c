#pragma once
#include <QString>

// Masks the values of secret keys (passwords, keys, tokens, scrambled or
// not) in key=value texts, command lines and URLs, so that a text can go
// into the trace log or an error report. "password=abc#x=1" becomes
// "password=***#x=1".
QString MaskSecrets(const QString &text);
