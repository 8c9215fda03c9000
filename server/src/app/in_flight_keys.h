#pragma once
// Idempotency keys whose first request is still running in this process. A
// change that claims its key inside its own transaction keeps the claim out of
// sight until it commits, so a duplicate is recognised here and answered at
// once instead of queueing behind the first. Thread-safe.

#include <cstddef>
#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace kes::server {

class InFlightKeys {
public:
    // Takes `key` unless another request holds it (see held()); leaving the
    // scope frees a key it took.
    class Entry {
    public:
        Entry(InFlightKeys& owner, std::string key) : owner_(owner) {
            std::lock_guard lock(owner_.mutex_);
            auto [it, inserted] = owner_.keys_.insert(std::move(key));
            if (inserted) it_ = it;
        }
        Entry(const Entry&) = delete;
        Entry& operator=(const Entry&) = delete;
        ~Entry() {
            if (!it_) return;
            std::lock_guard lock(owner_.mutex_);
            owner_.keys_.erase(*it_);
        }
        [[nodiscard]] bool held() const { return it_.has_value(); }

    private:
        InFlightKeys& owner_;
        std::optional<std::set<std::string>::iterator> it_;
    };

    [[nodiscard]] std::size_t size() const {
        std::lock_guard lock(mutex_);
        return keys_.size();
    }

private:
    mutable std::mutex mutex_;
    std::set<std::string> keys_;
};

}  // namespace kes::server
