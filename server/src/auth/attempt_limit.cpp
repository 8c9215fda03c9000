#include "auth/attempt_limit.h"

#include <algorithm>

namespace kes::server {

std::optional<Seconds> wait_before_attempt(std::span<const AttemptsAt> recent, const AttemptLimit& limit,
                                           Seconds now) {
    const Seconds start = window_start(limit, now);
    std::int64_t counted = 0;
    for (const auto& a : recent) {
        if (a.at > start) counted += a.count;
    }
    if (counted < limit.most) return std::nullopt;
    // The oldest attempts leave first; one more is allowed once enough of them
    // have left to bring the count below the limit.
    std::int64_t must_leave = counted - limit.most + 1;
    for (const auto& a : recent) {
        if (a.at <= start) continue;
        must_leave -= a.count;
        if (must_leave <= 0) return std::max<Seconds>(1, a.at + limit.window - now);
    }
    return limit.window;  // a limit of no attempts at all
}

std::string retry_wait_text(Seconds seconds) {
    const Seconds minutes = std::max<Seconds>(1, (seconds + 59) / 60);
    return std::to_string(minutes) + (minutes == 1 ? " minute" : " minutes");
}

}  // namespace kes::server
