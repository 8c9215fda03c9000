#include "app/attempt_limiter.h"

#include <algorithm>
#include <iterator>

namespace kes::server {

std::optional<Seconds> AttemptLimiter::attempt(const std::string& key, Seconds now) {
    const std::lock_guard lock(mutex_);
    const auto forget_old = [&](std::deque<Seconds>& times) {
        while (!times.empty() && times.front() <= now - window_) times.pop_front();
    };
    // Keys that went quiet are dropped now and then, so the map stays as small
    // as the set of recent callers.
    if (now >= next_sweep_) {
        for (auto it = attempts_.begin(); it != attempts_.end();) {
            forget_old(it->second);
            it = it->second.empty() ? attempts_.erase(it) : std::next(it);
        }
        next_sweep_ = now + window_;
    }
    auto& times = attempts_[key];
    forget_old(times);
    if (times.size() >= limit_) return std::max<Seconds>(1, times.front() + window_ - now);
    times.push_back(now);
    return std::nullopt;
}

std::string retry_wait_text(Seconds seconds) {
    const Seconds minutes = std::max<Seconds>(1, (seconds + 59) / 60);
    return std::to_string(minutes) + (minutes == 1 ? " minute" : " minutes");
}

}  // namespace kes::server
