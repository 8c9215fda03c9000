#pragma once
// The one shared state of the program, created at start-up and alive until the
// process ends. Its only mutable parts sit behind two poisoning locks; no code
// holds both at once, and neither is held across a dialog, a worker wait or a
// network request.

#include <filesystem>
#include <optional>
#include <string>

#include "guarded.h"
#include "kes/client.h"
#include "kes/tracking/records.h"
#include "messages.h"

namespace kes::desktop {

struct TrackingState {
    tracking::Tracker tracker;
    std::filesystem::path store_path;              // fixed after start-up
    std::optional<std::string> active_workspace;   // set by the snapshot request, cleared by sign-out
    std::optional<std::string> storage_error;      // once set, the store is never written this run
};

struct NativeState {
    NativeState(Client workspace_client, TrackingState initial)
        : client(std::move(workspace_client)), tracking(messages::activity_unavailable, std::move(initial)) {}

    const Client client;  // immutable; commands take copies into their workers

    Guarded<std::optional<std::filesystem::path>> selected_repository{messages::repository_unavailable};
    Guarded<TrackingState> tracking;
};

}  // namespace kes::desktop
