#pragma once
// The steps every tracking command shares: take the tracking lock, refuse while
// the store is broken, scope by the active workspace, save under the lock.

#include "dispatcher.h"
#include "messages.h"

namespace kes::desktop {

using TrackingLock = Guarded<TrackingState>::Lock;

// Fails with "Activity state unavailable" once the lock is poisoned.
[[nodiscard]] inline Result<TrackingLock> lock_tracking(const CommandContext& context) {
    return context.state->tracking.lock();
}

// Nothing is ever written while a storage error is set.
[[nodiscard]] inline Result<void> refuse_while_broken(const TrackingState& tracking) {
    if (tracking.storage_error) return fail(messages::storage_needs_repair);
    return {};
}

// The lock for a command that will save: refused while the store is broken.
[[nodiscard]] inline Result<TrackingLock> lock_for_change(const CommandContext& context) {
    auto tracking = lock_tracking(context);
    if (!tracking) return tracking;
    if (auto usable = refuse_while_broken(**tracking); !usable) return fail(usable.error());
    return tracking;
}

[[nodiscard]] inline bool in_active_workspace(const TrackingState& tracking, const tracking::Repository& repository) {
    return tracking.active_workspace && *tracking.active_workspace == repository.workspace_id;
}

// The repository `id` when it belongs to the active workspace.
[[nodiscard]] inline tracking::Repository* find_in_active_workspace(TrackingState& tracking, std::string_view id) {
    auto* repository = tracking.tracker.find_repository(id);
    return repository != nullptr && in_active_workspace(tracking, *repository) ? repository : nullptr;
}

// Saves the store (the caller holds the lock); null on success, else the save's message.
[[nodiscard]] inline Answer save_store(const TrackingState& tracking) {
    if (auto saved = tracking.tracker.save(tracking.store_path); !saved) return fail(saved.error());
    return nullptr;
}

}  // namespace kes::desktop
