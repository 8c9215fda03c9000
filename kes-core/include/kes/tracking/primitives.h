#pragma once
// Small helpers every tracker operation shares: the clock, identifiers, time
// differences and text limits. Thread-safe; no state.

#include <cstddef>
#include <string>
#include <string_view>

#include "kes/tracking/records.h"

namespace kes::tracking {

// The system clock in whole seconds; a clock set before the epoch reads 0.
[[nodiscard]] Time now() noexcept;

// A random version-4 UUID in canonical lower-case form, drawn from the operating
// system's random source. Ends the process if the system has no random source.
[[nodiscard]] std::string new_id();

// `to - from`, or 0 when `to` is earlier: time differences never wrap.
[[nodiscard]] constexpr Time elapsed(Time from, Time to) noexcept { return to > from ? to - from : 0; }

// The first `limit` characters of valid UTF-8 `text`, never cutting a character.
[[nodiscard]] std::string first_chars(std::string_view text, std::size_t limit);

}  // namespace kes::tracking
