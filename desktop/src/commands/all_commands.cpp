/*
 * Joins the command groups into one list; each group is copied by value so its commands can be
 * moved out.
 */
#include "commands/commands.h"

namespace kes::desktop {

std::vector<Command> all_commands() {
    std::vector<Command> commands;
    for (auto group : {window_commands(), tracking_commands(), discovery_commands(), git_commands(), workspace_commands()}) {
        for (auto& command : group) {
            commands.push_back(std::move(command));
        }
    }
    return commands;
}

}  // namespace kes::desktop
