// kes projects and kes link.

#include "commands/commands.h"
#include "project_list.h"
#include "repository.h"

namespace kes::cli {

// Each step returns its error before anything is printed, so standard output holds either the
// complete list or nothing.
Result<void> run_projects(const CommandEnvironment& env) {
    if (auto ok = env.workspace.check_credential(); !ok) return ok;
    auto snapshot = env.workspace.snapshot(env.now);
    if (!snapshot) return std::unexpected(std::move(snapshot.error()));
    auto rows = active_projects(*snapshot);
    if (!rows) return std::unexpected(std::move(rows.error()));
    if (env.call.flag("json")) {
        env.out << project_json(*rows).dump(2) << '\n';
    } else {
        env.out << project_table(*rows);
    }
    return {};
}

Result<void> run_link(const CommandEnvironment& env) {
    const std::string* project = env.call.value("project");
    // parse_arguments already insists on the option, but `--project=` still arrives here as an
    // empty string.
    if (project == nullptr || project->empty()) return fail("Name the project: kes link --project <project-id>.");
    // Read before the workspace is asked to link, so a folder without a usable origin fails with
    // nothing changed.
    auto identity = repository_identity(env.folder);
    if (!identity) return std::unexpected(std::move(identity.error()));
    if (auto ok = env.workspace.check_credential(); !ok) return ok;
    if (auto linked = env.workspace.link(*project, *identity); !linked) return linked;
    env.out << "Linked " << *identity << " to project " << *project << ".\n";
    return {};
}

}  // namespace kes::cli
