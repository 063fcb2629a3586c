/*
 * Prepares time table data in groups through a compressor and stores the results later in the
 * order they were added. Each entry of pending_ matches one job in collecting_ or posted_, and
 * that shared order ties bytes to ids.
 */
#include "catalogue/stores/DeferredTimeTables.h"
#include "catalogue/stores/TimeTableStore.h"

namespace {
constexpr size_t kGroup = 8;
} // namespace

void TDeferredTimeTables::Add(int id, std::function<QByteArray()> make, std::function<void()> instead)
{
    pending_.push_back({id, std::move(instead)});
    collecting_.push_back(std::move(make));
    if (collecting_.size() == kGroup)
        post();
}

void TDeferredTimeTables::Write(TSQLiteConnection *cn, bool all)
{
    if (all && !collecting_.empty())
        post();
    // Without all, the newest posted group is left for later: of three groups two are written.
    // With all, a part-filled group is posted first and everything is waited for.
    while (posted_.size() > (all ? 0u : 1u)) {
        const std::vector<QByteArray> group = posted_.front().get();
        posted_.pop_front();
        for (const QByteArray &bytes : group) {
            const Pending p = std::move(pending_.front());
            pending_.pop_front();
            // Empty bytes mean there is nothing to store, and the caller's substitute action runs
            // instead.
            if (bytes.isEmpty())
                p.instead();
            else
                StoreTimeTableData(cn, p.id, bytes);
        }
    }
}

void TDeferredTimeTables::Drop()
{
    pending_.clear();
    collecting_.clear();
    posted_.clear();
}

void TDeferredTimeTables::post()
{
    posted_.push_back(compressor_.Post([jobs = std::move(collecting_)] {
        std::vector<QByteArray> bytes;
        bytes.reserve(jobs.size());
        for (const auto &make : jobs)
            bytes.push_back(make());
        return bytes;
    }));
    collecting_.clear();
}
