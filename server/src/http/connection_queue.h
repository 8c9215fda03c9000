#pragma once
// The server's worker threads with a bound on waiting connections. Each open
// connection holds a worker while it lives, so `workers` connections are served
// at once and up to `waiting` more wait for a worker. Beyond that a connection
// is handed to the one refusal thread, whose handler answers "busy" at once and
// closes it: a flood of connections never grows the queue or stalls the ones
// being served.

#include <httplib.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kes::server {

class ConnectionQueue final : public httplib::TaskQueue {
public:
    ConnectionQueue(std::size_t workers, std::size_t waiting);
    ~ConnectionQueue() override;
    ConnectionQueue(const ConnectionQueue&) = delete;
    ConnectionQueue& operator=(const ConnectionQueue&) = delete;

    void enqueue(std::function<void()> connection) override;
    void shutdown() override;

    // True on the refusal thread: the request there must only be refused.
    [[nodiscard]] bool refusing_here() const { return std::this_thread::get_id() == refusal_id_; }

private:
    void serve(std::deque<std::function<void()>>& jobs, bool counts_as_worker);

    std::size_t workers_;
    std::size_t waiting_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> jobs_;
    std::deque<std::function<void()>> refusals_;
    std::size_t busy_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
    std::thread refusal_;
    std::thread::id refusal_id_;
};

}  // namespace kes::server
