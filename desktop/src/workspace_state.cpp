/*
 * Switches or clears the active workspace, closing the tracker's open work before the id changes.
 * Both entry points hold the tracking lock from the first read to the last write, so other lock
 * holders never see a half-made switch. Only sign-out writes to the store.
 */
#include "workspace_state.h"

#include "kes/tracking/vocabulary.h"
#include "messages.h"

namespace kes::desktop {

namespace {

void finish_every_repository(tracking::Tracker& tracker, std::string_view reason) {
    // The loop walks the tracker's own list, so finish must not add or remove repositories.
    for (const auto& repository : tracker.repositories) {
        tracker.finish(repository.id, reason);
    }
}

}  // namespace

bool is_snapshot_request(std::string_view method, std::string_view path) noexcept {
    return method == "GET" && path.starts_with("/api/v1/snapshot?");
}

Result<void> adopt_snapshot(NativeState& state, const Json& snapshot) {
    const Json* id = nullptr;
    if (snapshot.is_object()) {
        auto workspace = snapshot.find("workspace");
        if (workspace != snapshot.end() && workspace->is_object()) {
            auto found = workspace->find("id");
            if (found != workspace->end()) id = &*found;
        }
    }
    // Checked before the lock is taken, so a malformed answer leaves the tracking state untouched.
    if (id == nullptr || !id->is_string()) return fail(messages::workspace_has_no_identity);

    auto tracking = state.tracking.lock();
    if (!tracking) return fail(tracking.error());
    auto& current = **tracking;
    const auto& workspace_id = id->get_ref<const std::string&>();
    // A repeated snapshot must leave running sessions alone. With no active workspace the
    // comparison is false, so the first snapshot takes the full path below.
    if (current.active_workspace == workspace_id) return {};
    finish_every_repository(current.tracker, tracking::reason::workspace_changed);
    current.tracker.reset_baselines();
    current.active_workspace = workspace_id;
    return {};
}

Result<void> sign_out_locally(NativeState& state) {
    auto tracking = state.tracking.lock();
    if (!tracking) return fail(tracking.error());
    auto& current = **tracking;
    finish_every_repository(current.tracker, tracking::reason::signed_out);
    current.active_workspace.reset();
    current.tracker.reset_baselines();
    // Saving comes last so the store receives the finished sessions and reset baselines. A failed
    // save still returns success, because the sign-out in memory is already done.
    if (!current.storage_error) {
        if (auto saved = current.tracker.save(current.store_path); !saved) {
            current.storage_error = saved.error();
        }
    }
    return {};
}

}  // namespace kes::desktop
