#pragma once
// A workspace's own record and settings, and the request for a sign-in link.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "util/vocabulary.h"

namespace kes::server {

// A demo workspace never reaches the payment provider; a sandbox uses its test mode.
enum class WorkspaceMode { Demo, Sandbox };
inline constexpr std::array kWorkspaceModeWords{
    Word{WorkspaceMode::Demo, "demo"},
    Word{WorkspaceMode::Sandbox, "sandbox"},
};
constexpr const auto& words_of(WorkspaceMode) { return kWorkspaceModeWords; }

struct Workspace {
    std::string id;
    std::string name;
    WorkspaceMode mode = WorkspaceMode::Sandbox;
    std::string timezone;
    std::int64_t week_start = 1;
    std::int64_t default_rate = 0;
    std::optional<std::int64_t> cost_rate;
    std::optional<std::int64_t> target_rate;
    std::optional<std::int64_t> capacity_seconds;
    std::int64_t payment_terms = 14;
    std::int64_t rounding_minutes = 0;
    bool ai_enabled = false;
    bool digest_enabled = false;
    std::string business_email;
    std::string business_address;
};

struct SignInLink {
    std::string email;
    std::string callback_url;
    std::string new_user_callback_url;
};

}  // namespace kes::server
