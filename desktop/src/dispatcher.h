#pragma once
// Command dispatch: a call names a command (exact, case-sensitive) and carries a
// JSON object of named arguments; the answer is a JSON value or a message.
// Main-thread commands answer before `dispatch` returns; every other command's
// body runs on the async workers, and work that may block for long goes to the
// blocking pool (`CommandContext::blocking`). Calls are neither queued behind
// each other nor serialised.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "json.h"

#include "kes/result.h"
#include "native_state.h"
#include "services.h"
#include "worker_pool.h"

namespace kes::desktop {

using Answer = Result<Json>;
using Reply = std::move_only_function<void(Answer)>;

struct CommandContext {
    std::shared_ptr<NativeState> state;
    Services services;
    WorkerPool& blocking;
};

enum class Runs { main_thread, async };

struct Command {
    std::string name;
    Runs runs;
    // Decodes its own arguments first (see arguments.h), then does its work.
    std::function<Answer(const CommandContext&, const Json& arguments)> body;
};

// Each body holds an async worker while it waits (for a picker, or for its
// blocking step such as a request of up to 25 seconds), so both pools are sized
// far beyond what the interface has in flight at once: a quick call never
// queues behind waiting ones.
struct PoolSizes {
    std::size_t async_threads = 256;
    std::size_t blocking_threads = 256;
};

class Dispatcher {
public:
    Dispatcher(std::shared_ptr<NativeState> state, Services services, std::vector<Command> commands,
               PoolSizes sizes = {});
    ~Dispatcher();  // waits for running bodies
    Dispatcher(const Dispatcher&) = delete;
    Dispatcher& operator=(const Dispatcher&) = delete;

    // Called on the main thread. `reply` is called exactly once: before returning
    // for an unknown command or a main-thread command, otherwise from an async
    // worker when the body ends (the platform marshals it back to the page).
    // When no worker can be started for the body, the call answers "Native
    // command failed" before returning.
    void dispatch(std::string_view name, Json arguments, Reply reply);

private:
    // Destroyed in reverse order: the async workers stop before the blocking pool
    // their bodies may be waiting on.
    WorkerPool blocking_;
    CommandContext context_;
    std::vector<Command> commands_;
    WorkerPool async_;
};

}  // namespace kes::desktop
