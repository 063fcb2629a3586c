// Stand-ins for the two diagnostics calls of the listing parsers, so that
// the fuzz targets need not build the diagnostics room.
#include "foundation/diagnostics/Diagnostics.h"
#include "foundation/diagnostics/TraceLog.h"

void TraceLog(const QString &) {}
QString GetMemoryUsed_st(int) { return QString(); }
