#pragma once
#include <QString>
#include <QtGlobal>
#include <functional>
#include <optional>

// Looks up the kind (`DataType`) of a saved connection row by id. The
// catalogue installs it once the catalogue is open; without it, and for a
// row that does not exist, the answer is empty.
using ConnectionDataTypeLookup = std::function<std::optional<int>(int id)>;
void SetConnectionDataTypeLookup(ConnectionDataTypeLookup lookup);
std::optional<int> LookupConnectionDataType(qint64 id);

// The row id of a saved-row reference "@" + id + ";". A plain integer is
// accepted with a trace line; anything else raises EAssertionFailed.
qint64 Norm_id_st(const QString &reference);
