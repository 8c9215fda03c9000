#pragma once
// The tool's commands. Each reads its options from the invocation, talks to the
// workspace, prints its result to `out` and fails with one sentence for the
// user (printed by main with exit status 1).

#include <filesystem>
#include <ostream>

#include "arguments.h"
#include "calendar.h"
#include "kes/result.h"
#include "workspace.h"

namespace kes::cli {

struct CommandEnvironment {
    const Invocation& call;
    const Workspace& workspace;
    std::filesystem::path folder;  // where Git looks for the repository
    SystemSeconds now;
    std::ostream& out;
    std::ostream& err;  // notes and prompts that are not the result
};

[[nodiscard]] Result<void> run_login(const CommandEnvironment& env);
[[nodiscard]] Result<void> run_logout(const CommandEnvironment& env);
[[nodiscard]] Result<void> run_projects(const CommandEnvironment& env);
[[nodiscard]] Result<void> run_link(const CommandEnvironment& env);
[[nodiscard]] Result<void> run_start(const CommandEnvironment& env);
[[nodiscard]] Result<void> run_stop(const CommandEnvironment& env);
[[nodiscard]] Result<void> run_pause(const CommandEnvironment& env);
[[nodiscard]] Result<void> run_resume(const CommandEnvironment& env);
[[nodiscard]] Result<void> run_status(const CommandEnvironment& env);
[[nodiscard]] Result<void> run_context(const CommandEnvironment& env);

// Runs the command named by the invocation.
[[nodiscard]] Result<void> run_command(const CommandEnvironment& env);

}  // namespace kes::cli
