// The tracking commands that read and steer the tracker without a picker:
// tracking_state, tracking_configure, tracking_settings, tracking_finish,
// tracking_remove_session.
#include <algorithm>

#include "arguments.h"
#include "commands/commands.h"
#include "commands/tracking_access.h"
#include "kes/tracking/json.h"
#include "kes/tracking/vocabulary.h"

namespace kes::desktop {

namespace {

namespace reason = tracking::reason;

// Takes the plain lock rather than `lock_for_change`, so that a broken store is answered with its
// own stored error instead of the general repair message.
Answer tracking_state(const CommandContext& context, const Json& values) {
    Arguments args(values, "tracking_state");
    auto workspace_id = args.string("workspaceId");
    if (args.error()) return fail(*args.error());

    auto tracking = lock_tracking(context);
    if (!tracking) return fail(tracking.error());
    auto& state = **tracking;
    if (state.storage_error) return fail(*state.storage_error);
    // With no active workspace the comparison is unequal too, so the request is refused.
    if (state.active_workspace != workspace_id) return fail(messages::open_workspace_to_view);
    auto text = tracking::workspace_state_json(state.tracker, workspace_id);
    if (!text) return fail(text.error());
    // The tracker hands back JSON as text; parsing it makes the answer an object rather than one
    // long string.
    return Json::parse(*text);
}

// Changes a repository's server link and mode. Everything that can be refused is checked before
// `finish`, so a bad mode or a repository of another workspace ends no session.
Answer tracking_configure(const CommandContext& context, const Json& values) {
    Arguments args(values, "tracking_configure");
    auto repository_id = args.string("repositoryId");
    auto server_id = args.optional_string("serverId");
    auto mode = args.string("mode");
    if (args.error()) return fail(*args.error());

    if (mode != tracking::mode::automatic && mode != tracking::mode::assisted && mode != tracking::mode::manual) {
        return fail("Unknown tracking mode");
    }
    auto tracking = lock_for_change(context);
    if (!tracking) return fail(tracking.error());
    auto& state = **tracking;
    if (find_in_active_workspace(state, repository_id) == nullptr) {
        return fail(messages::repository_outside_workspace);
    }
    // The open session ends under the old settings before the new ones apply.
    state.tracker.finish(repository_id, reason::configuration_changed);
    // Looked up afresh after `finish`, so no pointer is carried across a call that changes the
    // tracker.
    auto* repository = state.tracker.find_repository(repository_id);
    if (repository == nullptr) return fail("Repository not found");
    // A missing or null `serverId` arrives as `nullopt` and clears the existing link, so callers
    // must send the current id to keep it.
    repository->server_id = server_id;
    repository->mode = mode;
    state.tracker.reset_baselines();
    return save_store(state);
}

// Replaces the settings as a whole. A wrong shape gets the fixed message below, while well-formed
// settings with unacceptable values get the message from `validate`; both are settled before the
// lock is taken.
Answer tracking_settings(const CommandContext& context, const Json& values) {
    Arguments args(values, "tracking_settings");
    auto given = args.object("settings");
    if (args.error()) return fail(*args.error());
    auto settings = tracking::settings_from_json(given.dump());
    if (!settings) return fail("Command tracking_settings: argument \"settings\" must be a settings object");

    if (auto valid = settings->validate(); !valid) return fail(valid.error());
    auto tracking = lock_for_change(context);
    if (!tracking) return fail(tracking.error());
    auto& state = **tracking;
    // Shared by every workspace; any active one will do.
    if (!state.active_workspace) return fail(messages::open_workspace_first);
    // Memory changes before the store does: if the save fails, the command reports an error but
    // the new settings stay in effect until replaced.
    state.tracker.settings = *settings;
    return save_store(state);
}

Answer tracking_finish(const CommandContext& context, const Json& values) {
    Arguments args(values, "tracking_finish");
    auto repository_id = args.string("repositoryId");
    if (args.error()) return fail(*args.error());

    auto tracking = lock_for_change(context);
    if (!tracking) return fail(tracking.error());
    auto& state = **tracking;
    // The id alone would reach a repository of another workspace, so ownership is checked before
    // anything is finished.
    if (find_in_active_workspace(state, repository_id) == nullptr) {
        return fail(messages::repository_outside_workspace);
    }
    state.tracker.finish(repository_id, reason::finished_for_review);
    return save_store(state);
}

Answer tracking_remove_session(const CommandContext& context, const Json& values) {
    Arguments args(values, "tracking_remove_session");
    auto id = args.string("id");
    if (args.error()) return fail(*args.error());

    auto tracking = lock_for_change(context);
    if (!tracking) return fail(tracking.error());
    auto& state = **tracking;
    auto& sessions = state.tracker.sessions;
    auto session = std::ranges::find(sessions, id, &tracking::Session::id);
    // Sessions carry no workspace check of their own here; it goes through their repository. A
    // session whose repository is no longer found is therefore refused as well, while an unknown
    // session id passes on to the erase.
    if (session != sessions.end() && find_in_active_workspace(state, session->repository_id) == nullptr) {
        return fail(messages::session_outside_workspace);
    }
    // An unknown id removes nothing, yet the store is still saved.
    std::erase_if(sessions, [&](const tracking::Session& s) { return s.id == id; });
    return save_store(state);
}

}  // namespace

// Each name here is repeated in its handler's `Arguments`, where it goes into error messages, so a
// rename must change both.
std::vector<Command> tracking_commands() {
    return {
        {"tracking_state", Runs::async, tracking_state},
        {"tracking_configure", Runs::async, tracking_configure},
        {"tracking_settings", Runs::async, tracking_settings},
        {"tracking_finish", Runs::async, tracking_finish},
        {"tracking_remove_session", Runs::async, tracking_remove_session},
    };
}

}  // namespace kes::desktop
