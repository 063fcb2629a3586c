#pragma once
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

// A thread for work that can run beside the caller's: the jobs run one
// after another in the order given, and each result comes back through
// its future (with the exception the job raised, if any). The thread
// starts with the first job (when it cannot, the job runs at once on the
// caller's); the destructor waits for the jobs given.
class TJobThread {
public:
    TJobThread() = default;
    ~TJobThread();
    TJobThread(const TJobThread &) = delete;
    TJobThread &operator=(const TJobThread &) = delete;

    template <typename F> auto Post(F job) -> std::future<decltype(job())>
    {
        using R = decltype(job());
        auto task = std::make_shared<std::packaged_task<R()>>(std::move(job));
        std::future<R> result = task->get_future();
        post([task] { (*task)(); });
        return result;
    }

private:
    void post(std::function<void()> job);
    void run();

    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool ending_ = false;
    std::thread thread_;
};
