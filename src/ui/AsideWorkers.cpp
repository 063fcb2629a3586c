/*
 * Runs works on threads of their own and keeps each thread in one shared list until it has been
 * joined. A work signals its end by setting Done under the list's lock; ended threads are joined
 * at the next start or wait. Stopping is cooperative: Cancel is only a flag that the work has to
 * check. WaitAsideWorks waits for a limited time, but the destructor at the program's end joins
 * without a limit, so a work that ignores the flag holds up the exit.
 */
#include "ui/AsideWorkers.h"

#include "foundation/diagnostics/TraceLog.h"
#include "foundation/text/QKError.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <list>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

class TAsideWorks {
public:
    ~TAsideWorks()
    {
        // A work still running at the program's very end is told to stop and
        // joined: its thread uses this object's lock, so it may not outlive it.
        std::list<Entry> left;
        {
            std::lock_guard lock(mu_);
            for (Entry &e : entries_)
                e.state->Cancel = true;
            // The list is emptied under the lock but joined after it is released: a finishing
            // thread needs mu_ to set Done, so joining while holding it would deadlock.
            left.swap(entries_);
        }
        for (Entry &e : left)
            if (e.thread.joinable())
                e.thread.join();
    }

    std::shared_ptr<TAsideWork> start(const QString &name, TAsideWorkFn work)
    {
        auto state = std::make_shared<TAsideWork>();
        std::thread thread;
        try {
            // The thread keeps its own copies of the name, the work and the shared state, so they
            // stay valid if the caller drops its pointer.
            thread = std::thread([this, name, work, state] {
                run(name, work, *state);
                // Changing Done under the lock keeps waitAll from missing the notification between
                // testing its condition and going to sleep.
                std::lock_guard ended(mu_);
                state->Done = true;
                ended_.notify_all();
            });
        } catch (const std::system_error &) {
            // no thread to spare: the caller's thread does the work
            run(name, work, *state);
            state->Done = true;
            return state;
        }
        std::lock_guard lock(mu_);
        reapEnded();
        // The work may already have ended by now; Done stays set, so a later reapEnded still finds
        // and joins it.
        entries_.push_back({state, std::move(thread)});
        return state;
    }

    bool waitAll(int limitMs)
    {
        std::unique_lock lock(mu_);
        for (Entry &e : entries_)
            e.state->Cancel = true;
        // The wait releases mu_ while it sleeps, which lets the works finish. With no entries the
        // condition is true at once.
        const bool ended = ended_.wait_for(lock, std::chrono::milliseconds(limitMs), [this] {
            return std::all_of(entries_.begin(), entries_.end(), [](const Entry &e) { return e.state->Done.load(); });
        });
        reapEnded();
        return ended;
    }

private:
    struct Entry {
        std::shared_ptr<TAsideWork> state;
        std::thread thread;
    };

    // Catches whatever the work throws, because an exception leaving a thread's function would end
    // the program through std::terminate.
    static void run(const QString &name, const TAsideWorkFn &work, TAsideWork &state)
    {
        QString failure;
        try {
            work(state.Cancel);
            return;
        } catch (const QKError &e) {
            failure = e.message();
        } catch (const std::exception &e) {
            failure = QString::fromUtf8(e.what());
        } catch (...) {
            failure = QStringLiteral("unknown exception");
        }
        TraceLog(QStringLiteral("<<< ") + name + QStringLiteral(": ") + failure);
    }

    // Under mu_: joins the works that have ended.
    void reapEnded()
    {
        for (auto it = entries_.begin(); it != entries_.end();) {
            if (!it->state->Done) {
                ++it;
                continue;
            }
            // Done is set last, under mu_: the thread is about to return
            it->thread.join();
            it = entries_.erase(it);
        }
    }

    std::mutex mu_;
    std::condition_variable ended_;
    std::list<Entry> entries_;
};

TAsideWorks &asideWorks()
{
    static TAsideWorks works;
    return works;
}

} // namespace

std::shared_ptr<TAsideWork> StartAsideWork(const QString &name, TAsideWorkFn work)
{
    return asideWorks().start(name, std::move(work));
}

bool WaitAsideWorks(int limitMs) { return asideWorks().waitAll(limitMs); }
