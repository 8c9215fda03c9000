#pragma once
// The records' JSON form, shared by the store file and the tracking commands.
// Writing: compact, keys in their fixed order, every key present, absent values
// as null, in-memory fields (baselines, the last observation) never written.
// Reading: any JSON white space, unknown keys ignored, only the optional keys
// may be missing, integers only as non-negative whole numbers that fit 64 bits.
// Pure functions; thread-safe.

#include <string>
#include <string_view>

#include "kes/result.h"
#include "kes/tracking/records.h"

namespace kes::tracking {

inline constexpr std::string_view invalid_store_message = "Local activity is invalid; restore its backup before tracking";
inline constexpr std::string_view encode_failure_message = "Cannot encode local activity";

// Each appends one JSON value to `out`; fails with the encode message when a
// text is not valid UTF-8 (then `out` holds a partial value).
[[nodiscard]] Result<void> append_json(std::string& out, const Evidence& evidence);
[[nodiscard]] Result<void> append_json(std::string& out, const Settings& settings);
[[nodiscard]] Result<void> append_json(std::string& out, const Session& session);
[[nodiscard]] Result<void> append_json(std::string& out, const Repository& repository);
[[nodiscard]] Result<void> append_json(std::string& out, const Tracker& tracker);

// One workspace's view for the user interface: {"repositories", "sessions",
// "settings"} with that workspace's repositories and the sessions of those
// repositories (sessions of unknown repositories never appear), in stored order.
[[nodiscard]] Result<std::string> workspace_state_json(const Tracker& tracker, std::string_view workspace_id);

// The whole document; fails with the invalid-store message on any syntax or
// shape error. Reading does not close open sessions (`Tracker::load` does).
[[nodiscard]] Result<Tracker> tracker_from_json(std::string_view text);
[[nodiscard]] Result<Settings> settings_from_json(std::string_view text);

}  // namespace kes::tracking
