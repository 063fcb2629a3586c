#pragma once
#include <QString>

// A mail address check: -1 invalid, 0 blank (nothing but blanks), 1 valid.
// Addresses at the refused look-alike domains of the installation settings
// (RejectedEmailDomain, and RejectedEmailDomain_ru while the interface
// speaks Russian) are invalid.
qint8 IsValidEmail(const QString &text);
