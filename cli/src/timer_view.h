#pragma once
// The workspace timer as the server reports it (in the snapshot and in every
// timer reply: {"timer": {…} or null, "serverTime"}), and its one-line summary.
// Elapsed time comes from the server's own clock and figures, never this
// machine's. Pure.

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "kes/result.h"

namespace kes::cli {

struct TimerView {
    std::string state;  // "running" or "paused"
    std::string project_id;
    std::string project_name;
    std::string client_name;
    std::string description;
    std::int64_t version = 0;
    long long elapsed_seconds = 0;
};

// Nothing when no timer runs; an error when the reply is not of that shape.
[[nodiscard]] Result<std::optional<TimerView>> read_timer(const nlohmann::json& reply);

// {"state": "idle"} or the timer's state, project, client, description and
// elapsed seconds, for scripts (kes status --json).
[[nodiscard]] nlohmann::json timer_json(const std::optional<TimerView>& timer);

// What kes stop recorded, for example: Recorded 0:12:03 on Website redesign (Acme) as a time entry.
[[nodiscard]] std::string describe_recorded(const TimerView& stopped);

// For example: Running  0:12:03  Website redesign (Acme)  "Account permissions"
[[nodiscard]] std::string describe_timer(const std::optional<TimerView>& timer);

}  // namespace kes::cli
