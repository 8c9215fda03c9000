// kes start, stop, pause, resume and status: the workspace timer. Every change
// names the timer version it was based on, read from the workspace first, so a
// change made meanwhile on another device is refused rather than overwritten.

#include <nlohmann/json.hpp>

#include "commands/commands.h"
#include "repository.h"
#include "timer_view.h"

namespace kes::cli {
namespace {

Result<std::optional<TimerView>> current_timer(const CommandEnvironment& env) {
    if (auto ok = env.workspace.check_credential(); !ok) return std::unexpected(std::move(ok.error()));
    auto snapshot = env.workspace.snapshot(env.now);
    if (!snapshot) return std::unexpected(std::move(snapshot.error()));
    return read_timer(*snapshot);
}

// Sends `action` and prints the timer the workspace answers with.
Result<void> send(const CommandEnvironment& env, const nlohmann::json& action) {
    auto reply = env.workspace.timer(action);
    if (!reply) return std::unexpected(std::move(reply.error()));
    auto timer = read_timer(*reply);
    if (!timer) return std::unexpected(std::move(timer.error()));
    env.out << describe_timer(*timer) << '\n';
    return {};
}

// pause, resume and stop differ only in their action word.
Result<void> change(const CommandEnvironment& env, const char* action) {
    auto timer = current_timer(env);
    if (!timer) return std::unexpected(std::move(timer.error()));
    // Without a timer the workspace answers with its own message ("No timer is running.").
    return send(env, {{"action", action}, {"version", *timer ? (*timer)->version : 0}});
}

Result<std::string> project_to_start(const CommandEnvironment& env) {
    if (const std::string* project = env.call.value("project")) {
        if (project->empty()) return fail("Name the project: --project <project-id>.");
        return *project;
    }
    auto identity = repository_identity(env.folder);
    if (!identity) return fail(identity.error() + " Pass --project <project-id>, or link a repository with kes link.");
    auto linked = env.workspace.linked_project(*identity);
    if (!linked) return std::unexpected(std::move(linked.error()));
    if (!*linked) {
        return fail(*identity + " is not linked to a project. Run kes link --project <project-id>, or pass --project.");
    }
    return **linked;
}

}  // namespace

Result<void> run_start(const CommandEnvironment& env) {
    auto timer = current_timer(env);
    if (!timer) return std::unexpected(std::move(timer.error()));
    auto project = project_to_start(env);
    if (!project) return std::unexpected(std::move(project.error()));
    nlohmann::json action = {{"action", "start"}, {"projectId", *project}};
    if (const std::string* description = env.call.value("description")) action["description"] = *description;
    if (*timer) {
        // A running or paused timer is switched: its time so far becomes an entry.
        action["action"] = "switch";
        action["version"] = (*timer)->version;
    }
    return send(env, action);
}

Result<void> run_stop(const CommandEnvironment& env) {
    auto timer = current_timer(env);
    if (!timer) return std::unexpected(std::move(timer.error()));
    // Without a timer the workspace answers with its own message.
    auto reply = env.workspace.timer({{"action", "stop"}, {"version", *timer ? (*timer)->version : 0}});
    if (!reply) return std::unexpected(std::move(reply.error()));
    if (*timer) env.out << describe_recorded(**timer) << '\n';
    return {};
}

Result<void> run_pause(const CommandEnvironment& env) { return change(env, "pause"); }
Result<void> run_resume(const CommandEnvironment& env) { return change(env, "resume"); }

Result<void> run_status(const CommandEnvironment& env) {
    auto timer = current_timer(env);
    if (!timer) return std::unexpected(std::move(timer.error()));
    if (env.call.flag("json")) {
        env.out << timer_json(*timer).dump(2) << '\n';
        return {};
    }
    env.out << describe_timer(*timer) << '\n';
    return {};
}

}  // namespace kes::cli
