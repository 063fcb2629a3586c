/*
 * Turns saved-row references into 64-bit ids and asks an installable function for the kind of a
 * connection row. The function sits in a static that starts empty, and lookups then answer with no
 * value.
 */
#include "foundation/stored/ConnectionLookup.h"
#include "foundation/diagnostics/TraceLog.h"
#include "foundation/text/QKError.h"

#include <climits>

namespace {
ConnectionDataTypeLookup &lookupFn()
{
    static ConnectionDataTypeLookup fn;
    return fn;
}
} // namespace

void SetConnectionDataTypeLookup(ConnectionDataTypeLookup lookup) { lookupFn() = std::move(lookup); }

std::optional<int> LookupConnectionDataType(qint64 id)
{
    // ids beyond int name no row (and are never wrapped onto one)
    if (id < INT_MIN || id > INT_MAX)
        return std::nullopt;
    return lookupFn() ? lookupFn()(int(id)) : std::nullopt;
}

qint64 Norm_id_st(const QString &reference)
{
    const QString rest = reference.mid(1);
    const qsizetype semicolon = rest.indexOf(QLatin1Char(';'));
    // For "@15;" rest is "15;" and the id is 15. Without a semicolon ok stays false, and the whole
    // text is tried as a number below, so "15" also gives 15.
    bool ok = false;
    const qint64 id = semicolon < 0 ? 0 : rest.left(semicolon).toLongLong(&ok);
    if (ok)
        return id;
    TraceLog(QStringLiteral("<<< Norm_id_st: id_st=") + reference);
    const qint64 plain = reference.toLongLong(&ok);
    if (ok)
        return plain;
    throw EAssertionFailed(QStringLiteral("<<< Norm_id_st: id_st is not numeric. id_st=") + reference);
}
