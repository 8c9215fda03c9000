#pragma once
// Caps how often one key (an e-mail address, a client address) may try an
// action: at most `limit` attempts in any `window` seconds. Thread-safe; each
// limiter is owned by the App, so tests get fresh ones with every server.

#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "util/time.h"

namespace kes::server {

class AttemptLimiter {
public:
    AttemptLimiter(std::size_t limit, Seconds window) : limit_(limit), window_(window) {}

    // Counts an attempt of `key` at `now` when it is allowed and returns
    // nullopt; otherwise counts nothing and returns the seconds until the next
    // attempt is allowed (at least 1).
    [[nodiscard]] std::optional<Seconds> attempt(const std::string& key, Seconds now);

private:
    std::size_t limit_;
    Seconds window_;
    std::mutex mutex_;
    std::unordered_map<std::string, std::deque<Seconds>> attempts_;
    Seconds next_sweep_ = 0;
};

// "1 minute", "5 minutes", rounded up: the wait a refusal names.
[[nodiscard]] std::string retry_wait_text(Seconds seconds);

}  // namespace kes::server
