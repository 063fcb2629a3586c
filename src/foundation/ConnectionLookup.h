#pragma once
#include <functional>
#include <optional>

// Looks up the kind (`DataType`) of a saved connection row by id. The
// catalogue installs it once the catalogue is open; without it, and for a
// row that does not exist, the answer is empty.
using ConnectionDataTypeLookup = std::function<std::optional<int>(int id)>;
void SetConnectionDataTypeLookup(ConnectionDataTypeLookup lookup);
std::optional<int> LookupConnectionDataType(int id);
