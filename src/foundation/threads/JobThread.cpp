/*
 * Runs queued jobs on one thread: post adds them under lock_, run takes them off the front, and
 * the destructor ends the loop.
 */
#include "foundation/threads/JobThread.h"

#include <system_error>

TJobThread::~TJobThread()
{
    {
        std::lock_guard<std::mutex> lock(lock_);
        // Set under the lock so that run cannot miss the change between testing its condition and
        // going to sleep.
        ending_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable())
        thread_.join();
}

void TJobThread::post(std::function<void()> job)
{
    {
        std::lock_guard<std::mutex> lock(lock_);
        if (!thread_.joinable()) {
            try {
                thread_ = std::thread(&TJobThread::run, this);
            } catch (const std::system_error &) {
                // no thread to be had: the caller does the job
            }
        }
        if (thread_.joinable()) {
            jobs_.push_back(std::move(job));
            // A moved-from std::function has no defined content, so it is cleared explicitly; the
            // test below relies on it.
            job = nullptr;
        }
    }
    if (job)
        job();
    else
        wake_.notify_one();
}

void TJobThread::run()
{
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock<std::mutex> lock(lock_);
            wake_.wait(lock, [this] { return ending_ || !jobs_.empty(); });
            // Leaving only on an empty queue means jobs still waiting are finished after ending_
            // is set.
            if (jobs_.empty())
                return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // The lock is released by now, so other threads can post while the job runs.
        job();
    }
}
