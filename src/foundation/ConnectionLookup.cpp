/*
 * Keeps one replaceable look-up function and passes each id to it, answering nothing while none is
 * installed.
 */
#include "foundation/ConnectionLookup.h"

namespace {
ConnectionDataTypeLookup &lookupFn()
{
    static ConnectionDataTypeLookup fn;
    return fn;
}
} // namespace

void SetConnectionDataTypeLookup(ConnectionDataTypeLookup lookup) { lookupFn() = std::move(lookup); }

std::optional<int> LookupConnectionDataType(int id)
{
    return lookupFn() ? lookupFn()(id) : std::nullopt;
}
