#pragma once
// How often one caller may try something that costs us (a mail sent, a whole
// new workspace): at most `most` attempts in any `window` seconds. Only the
// rule lives here; the attempts are kept in the database, so every server
// instance counts the same ones.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "util/time.h"

namespace kes::server {

struct AttemptLimit {
    std::int64_t most = 0;
    Seconds window = 0;
};

// The attempts counted at one second.
struct AttemptsAt {
    Seconds at = 0;
    std::int64_t count = 0;
};

// Attempts at or before this have left the window of `now`.
[[nodiscard]] constexpr Seconds window_start(const AttemptLimit& limit, Seconds now) { return now - limit.window; }

// nullopt when one more attempt at `now` stays within `limit`; otherwise the
// seconds until it would (at least 1). `recent` is oldest first; attempts that
// already left the window are ignored.
[[nodiscard]] std::optional<Seconds> wait_before_attempt(std::span<const AttemptsAt> recent, const AttemptLimit& limit,
                                                         Seconds now);

// "1 minute", "5 minutes", rounded up: the wait a refusal names.
[[nodiscard]] std::string retry_wait_text(Seconds seconds);

}  // namespace kes::server
