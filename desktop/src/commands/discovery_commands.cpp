// The commands that wait for a folder picker or for Git: tracking_discover,
// select_repository and git_preview. No lock is held across a picker or a worker.
#include <algorithm>

#include "arguments.h"
#include "commands/commands.h"
#include "commands/tracking_access.h"
#include "kes/git_context.h"
#include "kes/tracking/discovery.h"

namespace kes::desktop {

namespace {

using Paths = std::vector<std::filesystem::path>;

Answer tracking_discover(const CommandContext& context, const Json& values) {
    Arguments args(values, "tracking_discover");
    auto workspace_id = args.string("workspaceId");
    auto whole_workspace = args.boolean("workspace");
    auto manual_path = args.optional_string("manualPath");
    if (args.error()) return fail(*args.error());

    {
        auto tracking = lock_tracking(context);
        if (!tracking) return fail(tracking.error());
        if ((*tracking)->active_workspace != workspace_id) return fail(messages::open_workspace_first);
    }

    std::filesystem::path folder;
    if (manual_path) {
        folder = *manual_path;
    } else {
        auto chosen = context.services.dialogs.choose_folder(
            whole_workspace ? "Choose an approved workspace (up to four levels)" : "Choose a repository");
        if (!chosen) return fail(messages::selection_cancelled);
        folder = *chosen;
    }

    auto found = run_on(context.blocking, [folder, whole_workspace]() -> Result<Paths> {
        if (!whole_workspace) return Paths{folder};
        return tracking::discover(folder);
    });
    if (!found) return fail(messages::discovery_failed);
    if (!*found) return fail(found->error());

    auto tracking = lock_tracking(context);
    if (!tracking) return fail(tracking.error());
    auto& state = **tracking;
    // A snapshot of another workspace, or a sign-out, may have come in meanwhile.
    if (state.active_workspace != workspace_id) return fail(messages::workspace_changed_during_selection);
    if (auto usable = refuse_while_broken(state); !usable) return fail(usable.error());
    for (const auto& path : **found) {
        // Approvals before a failure stay in memory and reach the store with the next save.
        if (auto added = state.tracker.add(path, workspace_id); !added) return fail(added.error());
    }
    if (whole_workspace) {
        std::error_code error;
        auto canonical = std::filesystem::canonical(folder, error);
        if (error) return fail("Workspace unavailable");
        auto& workspaces = state.tracker.workspaces;
        if (std::ranges::find(workspaces, canonical.string()) == workspaces.end()) {
            workspaces.push_back(canonical.string());
        }
    }
    if (auto saved = save_store(state); !saved) return saved;
    return Json{{"ok", true}};
}

}  // namespace

std::vector<Command> discovery_commands() {
    return {
        {"tracking_discover", Runs::async, tracking_discover},
    };
}

}  // namespace kes::desktop
