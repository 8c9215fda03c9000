#pragma once
// The active workspace: learned from the user interface's own snapshot request,
// cleared by sign-out. Both change it under the tracking lock, in memory, and
// complete open sessions first so no session spans two workspaces or accounts.

#include "json.h"
#include "kes/result.h"
#include "native_state.h"

namespace kes::desktop {

// True for the request whose answer names the signed-in workspace: exactly
// "GET" with a path that starts "/api/v1/snapshot?" (the query is part of it).
[[nodiscard]] bool is_snapshot_request(std::string_view method, std::string_view path) noexcept;

// Makes the answer's `workspace.id` the active workspace. A different id first
// completes every open session ("Workspace changed") and resets all baselines;
// the same id changes nothing. Nothing is saved. Fails with "Workspace response
// has no identity" (answer not a snapshot) or "Activity state unavailable".
[[nodiscard]] Result<void> adopt_snapshot(NativeState& state, const Json& snapshot);

// Sign-out's local steps: completes every open session ("Signed out"), clears the
// active workspace, resets baselines and saves unless the store is broken; a
// failed save becomes the storage error. Fails only with "Activity state unavailable".
[[nodiscard]] Result<void> sign_out_locally(NativeState& state);

}  // namespace kes::desktop
