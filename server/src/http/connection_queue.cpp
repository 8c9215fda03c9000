/*
 * Sorts incoming connections into two queues under one mutex: jobs_ for the workers and refusals_
 * for a single extra thread. All threads run the same serve loop and wait on one condition
 * variable, so notify_all is needed to reach the right kind. Shutdown lets the loops drain their
 * queues before joining them.
 */
#include "http/connection_queue.h"

namespace kes::server {

ConnectionQueue::ConnectionQueue(std::size_t workers, std::size_t waiting) : workers_(workers), waiting_(waiting) {
    for (std::size_t i = 0; i < workers_; ++i) threads_.emplace_back([this] { serve(jobs_, true); });
    refusal_ = std::thread([this] { serve(refusals_, false); });
    refusal_id_ = refusal_.get_id();
}

ConnectionQueue::~ConnectionQueue() { shutdown(); }

void ConnectionQueue::enqueue(std::function<void()> connection) {
    {
        const std::lock_guard lock(mutex_);
        const std::size_t idle = workers_ - busy_;
        // With 4 workers, 3 of them busy, and 2 waiting places, jobs_ may hold 1 + 2 = 3
        // connections; the next one is refused.
        if (jobs_.size() < idle + waiting_) {
            jobs_.push_back(std::move(connection));
        } else {
            refusals_.push_back(std::move(connection));
        }
    }
    ready_.notify_all();
}

void ConnectionQueue::shutdown() {
    {
        const std::lock_guard lock(mutex_);
        // Lets the destructor call this again after an explicit shutdown.
        if (stopping_ && threads_.empty()) return;
        stopping_ = true;
    }
    ready_.notify_all();
    for (auto& t : threads_) t.join();
    threads_.clear();
    if (refusal_.joinable()) refusal_.join();
}

void ConnectionQueue::serve(std::deque<std::function<void()>>& jobs, bool counts_as_worker) {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, [&] { return !jobs.empty() || stopping_; });
            if (jobs.empty()) return;
            job = std::move(jobs.front());
            jobs.pop_front();
            if (counts_as_worker) ++busy_;
        }
        job();
        if (counts_as_worker) {
            const std::lock_guard lock(mutex_);
            --busy_;
        }
    }
}

}  // namespace kes::server
