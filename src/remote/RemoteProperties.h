#pragma once
#include <QString>
#include <functional>

#include "foundation/text/DateTime.h"

// The size, date and existence answers both HTTP clients build on their
// properties request (size, date, response code → error text).
using TPropertiesCall = std::function<QString(qint64 &size, TDateTime &date, int &code)>;
// Size -1 when not known.
QString SizeByProperties(const TPropertiesCall &call, qint64 &Size);
// ModifDate 0 when not known.
QString DateByProperties(const TPropertiesCall &call, TDateTime &ModifDate);
// Found: true; a 404: false with no text; any other failure: false with its text.
bool ExistsByProperties(const TPropertiesCall &call, QString &ErrorText);
