#include "worker_pool.h"

#include <system_error>

namespace kes::desktop {

WorkerPool::WorkerPool(std::size_t max_threads) : max_threads_(max_threads == 0 ? 1 : max_threads) {}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    ready_.notify_all();
    for (auto& thread : threads_) {
        thread.join();
    }
}

bool WorkerPool::post(std::move_only_function<void()> task) {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(task));
    // Grow only when every worker is busy: bodies that wait on pickers or on the
    // blocking pool must not hold up calls that arrive behind them.
    if (idle_ < queue_.size() && threads_.size() < max_threads_) {
        try {
            threads_.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
            queue_.pop_back();  // still the last: the lock is held
            return false;
        }
    } else {
        ready_.notify_one();
    }
    return true;
}

void WorkerPool::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        ++idle_;
        ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        --idle_;
        if (queue_.empty()) {
            return;  // stopping, and nothing left to finish
        }
        auto task = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        try {
            task();
        } catch (...) {
            // A task's failure is reported through its own promise, if it has one.
        }
        task = nullptr;
        lock.lock();
    }
}

}  // namespace kes::desktop
