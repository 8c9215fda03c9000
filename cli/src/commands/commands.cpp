/*
 * Maps the command name of a parsed invocation to the function that runs it and passes that
 * function's result back unchanged.
 */
#include "commands/commands.h"

#include <string_view>
#include <utility>

namespace kes::cli {

Result<void> run_command(const CommandEnvironment& env) {
    using Run = Result<void> (*)(const CommandEnvironment&);
    // help has no entry because main answers it before a command runs.
    static constexpr std::pair<std::string_view, Run> table[] = {
        {"login", run_login}, {"logout", run_logout}, {"projects", run_projects}, {"link", run_link},
        {"start", run_start}, {"stop", run_stop},     {"pause", run_pause},       {"resume", run_resume},
        {"status", run_status}, {"context", run_context},
    };
    for (const auto& [name, run] : table) {
        if (name == env.call.command) return run(env);
    }
    return fail("Unknown command \"" + env.call.command + "\".");
}

}  // namespace kes::cli
