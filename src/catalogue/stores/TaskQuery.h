#pragma once
#include <memory>

class TSQLiteConnection;
class TSQLiteQuery;

// The task query: every task and group without BLOB columns, in sort order.
void ReadTaskQuery(TSQLiteConnection *cn, std::unique_ptr<TSQLiteQuery> &qr);
