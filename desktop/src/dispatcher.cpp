#include "dispatcher.h"

#include <algorithm>

#include "arguments.h"

namespace kes::desktop {

namespace {

// The thread boundary of a body: a fault becomes a message, never a lost answer.
Answer run_body(const Command& command, const CommandContext& context, const Json& arguments) {
    try {
        return command.body(context, arguments);
    } catch (...) {
        return fail(messages::command_failed);
    }
}

}  // namespace

Dispatcher::Dispatcher(std::shared_ptr<NativeState> state, Services services, std::vector<Command> commands,
                       PoolSizes sizes)
    : blocking_(sizes.blocking_threads),
      context_{std::move(state), services, blocking_},
      commands_(std::move(commands)),
      async_(sizes.async_threads) {}

Dispatcher::~Dispatcher() = default;

void Dispatcher::dispatch(std::string_view name, Json arguments, Reply reply) {
    auto command = std::ranges::find(commands_, name, &Command::name);
    if (command == commands_.end()) {
        reply(fail(unknown_command_message(name)));
        return;
    }
    if (command->runs == Runs::main_thread) {
        reply(run_body(*command, context_, arguments));
        return;
    }
    // Shared, so the reply is still at hand when no worker can start for the body.
    auto answer = std::make_shared<Reply>(std::move(reply));
    const bool posted = async_.post([this, command = &*command, arguments = std::move(arguments), answer] {
        (*answer)(run_body(*command, context_, arguments));
    });
    if (!posted) (*answer)(fail(messages::command_failed));
}

}  // namespace kes::desktop
