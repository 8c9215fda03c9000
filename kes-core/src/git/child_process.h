#pragma once
// A child process started without a shell, its standard input and error on the
// null device and its standard output on a pipe. Every descriptor the parent
// opens is close-on-exec, so concurrent spawns never inherit each other's pipes.
//
// The object owns the child until it has been reaped: destroying it first kills
// the child's process group and waits for the child, so no error path or
// exception leaves a running child or a zombie behind. One owner, one thread.

#include <sys/types.h>

#include <expected>
#include <string>
#include <utility>
#include <vector>

#include "git/unique_fd.h"

namespace kes::detail {

struct SpawnRequest {
    std::string program;             // looked up on the search path of this process
    std::vector<std::string> args;   // arguments after the program name
    // Set in the child's environment, which is otherwise this process's own.
    std::vector<std::pair<std::string, std::string>> environment;
};

enum class SpawnError {
    no_pipe,      // the output pipe could not be made
    not_started,  // the program could not be started (missing, not executable, no resources)
};

enum class ChildState {
    running,
    succeeded,  // exited with status 0
    failed,     // exited non-zero or ended by a signal
    unknown,    // the question itself failed
};

class ChildProcess {
public:
    [[nodiscard]] static std::expected<ChildProcess, SpawnError> spawn(const SpawnRequest& request);

    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&&) = delete;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    // The read end of the child's standard output; empty after the first call.
    [[nodiscard]] UniqueFd take_output() noexcept { return std::move(output_); }

    // Asks, without waiting, whether the child has ended; reaps it when it has.
    [[nodiscard]] ChildState poll() noexcept;

    // Kills the child and its process group and waits for it, ignoring errors.
    void kill_and_reap() noexcept;

private:
    ChildProcess(pid_t pid, UniqueFd output) noexcept : pid_(pid), output_(std::move(output)) {}

    pid_t pid_ = -1;  // -1 once reaped
    UniqueFd output_;
};

}  // namespace kes::detail
