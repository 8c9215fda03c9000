#pragma once
// The workspace snapshot request tells the native side which workspace is
// signed in. Pure helpers for the command that proxies it.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "kes/result.h"

namespace kes {

// True for GET of "/api/v1/snapshot?…" (the question mark is required).
[[nodiscard]] bool is_snapshot_request(std::string_view method, std::string_view path) noexcept;

// The snapshot's `workspace`.`id`, or "Workspace response has no identity"
// when it is not a string.
[[nodiscard]] Result<std::string> snapshot_workspace_id(const nlohmann::json& snapshot);

}  // namespace kes
