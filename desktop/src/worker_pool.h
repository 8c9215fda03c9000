#pragma once
// A pool of worker threads that grows on demand up to a fixed number of threads.
// The program keeps two: the async workers that run command bodies, and the
// blocking pool for work that may block for long (folder search, Git, network,
// writing exports), so a slow request never starves command dispatch. A task
// waits in the queue only while every one of `max_threads` workers is busy.
//
// Thread-safe. The destructor stops taking tasks, finishes the queued ones and
// joins; the program itself never destroys its pools (it ends with its event loop).

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <vector>

namespace kes::desktop {

class WorkerPool {
public:
    explicit WorkerPool(std::size_t max_threads);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Queues `task`; a task that throws only ends itself, never the worker.
    // False, and `task` dropped, when it needs a new worker that the system
    // cannot start: the caller answers its task-failure message.
    [[nodiscard]] bool post(std::move_only_function<void()> task);

private:
    void work();

    const std::size_t max_threads_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::move_only_function<void()>> queue_;
    std::vector<std::thread> threads_;
    std::size_t idle_ = 0;
    bool stopping_ = false;
};

// Runs `work` on `pool` and waits for it. Empty when the task ended abnormally
// (it threw, or could not run), so the caller answers its fixed task-failure message.
template <class F>
[[nodiscard]] std::optional<std::invoke_result_t<F>> run_on(WorkerPool& pool, F work) {
    using R = std::invoke_result_t<F>;
    try {
        std::promise<R> promise;
        std::future<R> result = promise.get_future();
        // The promise travels with the task, so the waiting caller never shares it.
        const bool posted = pool.post([promise = std::move(promise), work = std::move(work)]() mutable {
            try {
                promise.set_value(work());
            } catch (...) {
                promise.set_exception(std::current_exception());
            }
        });
        if (!posted) return std::nullopt;
        return result.get();
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace kes::desktop
