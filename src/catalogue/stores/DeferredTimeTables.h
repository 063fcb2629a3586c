#pragma once
#include "foundation/threads/JobThread.h"

#include <QByteArray>
#include <deque>
#include <functional>
#include <future>
#include <vector>

class TSQLiteConnection;

// The planned-run lists of tasks (Tasks.TimeTable) being compressed on a
// thread of their own, in groups (a wake of the thread per task costs a
// fifth of the compressing), and written in the tasks' order: a group is
// compressed while the next one's tasks are computed.
class TDeferredTimeTables {
public:
    // make gives the bytes to store; when it gives none, instead is called
    // in the task's turn.
    void Add(int id, std::function<QByteArray()> make, std::function<void()> instead);
    // Writes the tasks of every group but the last one handed over, or
    // with all every task added. Raises what the writes raise.
    void Write(TSQLiteConnection *cn, bool all);
    // The batch ends without them (it is rolled back).
    void Drop();

private:
    void post();

    struct Pending {
        int id;
        std::function<void()> instead;
    };
    std::deque<Pending> pending_; // in the order added
    std::vector<std::function<QByteArray()>> collecting_;
    std::deque<std::future<std::vector<QByteArray>>> posted_;
    TJobThread compressor_; // last: its jobs end before the rest goes
};
