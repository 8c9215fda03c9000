// The commit preview's commands: select_repository (a picker, then Git) and
// git_preview (Git). Only the repository lock is taken, never across a picker or
// a worker.
#include "arguments.h"
#include "commands/commands.h"
#include "kes/git_context.h"

namespace kes::desktop {

namespace {

Answer select_repository(const CommandContext& context, const Json&) {
    auto chosen = context.services.dialogs.choose_folder("Select a Git repository");
    if (!chosen) return fail(messages::selection_cancelled);
    auto checked = run_on(context.blocking, [folder = *chosen] {
        return git_context(folder, "1970-01-01", GitContextOptions{.subjects = false, .branches = false});
    });
    if (!checked) return fail(messages::git_task_failed);
    if (!*checked) return fail(checked->error());

    auto selected = context.state->selected_repository.lock();
    if (!selected) return fail(selected.error());
    **selected = *chosen;  // exactly as the picker returned it
    return (*checked)->identity;
}

Answer git_preview(const CommandContext& context, const Json& values) {
    Arguments args(values, "git_preview");
    auto since = args.string("since");
    auto subjects = args.boolean("subjects");
    auto branches = args.boolean("branches");
    if (args.error()) return fail(*args.error());

    std::filesystem::path folder;
    {
        auto selected = context.state->selected_repository.lock();
        if (!selected) return fail(selected.error());
        if (!**selected) return fail("Select a repository first");
        folder = ***selected;
    }
    auto preview = run_on(context.blocking, [folder, since, subjects, branches] {
        return git_context(folder, since, GitContextOptions{.subjects = subjects, .branches = branches});
    });
    if (!preview) return fail(messages::git_task_failed);
    if (!*preview) return fail(preview->error());
    return to_json(**preview);  // already the command surface's type
}

}  // namespace

std::vector<Command> git_commands() {
    return {
        {"select_repository", Runs::async, select_repository},
        {"git_preview", Runs::async, git_preview},
    };
}

}  // namespace kes::desktop
