#pragma once
#include <QString>

// Passwords inside stored strings: Base64 of the UTF-8 bytes with every
// pair of neighbouring characters swapped. A stored format that the
// service reads; it hides nothing from anyone who knows it.
QString EncryptLightQK(const QString &text);
QString DecryptLightQK(const QString &scrambled);
QString ParaReverse(const QString &text);

QString Base64Encode(const QString &text);
QString Base64Decode(const QString &base64);
// Base64 without "=", "+" and "/": for names of system objects built from paths.
QString GetBase64prepared(const QString &text);
