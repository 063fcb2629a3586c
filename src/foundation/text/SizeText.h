#pragma once
#include <QString>

#include "foundation/text/FormatSettings.h"

// Size texts. unit: 0 automatic, 1 plain byte count, 2 bytes, 3 KB, 4 MB,
// 5 GB; thousands grouped and decimals written with the user's separators.
// -1 bytes gives an empty text.
QString FormatSize(int unit, int decimals, bool withUnitName, qint64 bytes);
QString FormatSize(int unit, int decimals, bool withUnitName, qint64 bytes, const TFormatSettings &fs);

// The user's format settings (the process's ordinary ones).
const TFormatSettings &UserFormatSettings();
void SetUserFormatSettings(const TFormatSettings &fs);
