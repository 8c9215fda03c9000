#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include "git/bounded_reader.h"
#include "git/child_process.h"
#include "kes/git.h"
#include "kes/text.h"

namespace kes {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::size_t max_output_bytes = 16 * 1024 * 1024;
constexpr auto time_limit = 5s;
constexpr auto poll_interval = 10ms;
// Time the reader still gets after Git ended to drain the pipe, even at the time limit.
constexpr auto drain_grace = 1s;

constexpr const char* not_installed = "Git is not installed";
constexpr const char* output_unavailable = "Git output unavailable";
constexpr const char* output_task_failed = "Git output task failed";
constexpr const char* unavailable_or_too_large = "Git metadata unavailable or exceeds the safe size limit.";
constexpr const char* not_utf8 = "Git output is not valid UTF-8";
constexpr const char* timed_out = "Git metadata inspection timed out; tracking paused.";

// What the reader thread hands back; written by the reader, read after `done`.
struct ReaderOutcome {
    detail::BoundedRead read;
    bool fatal = false;
    std::atomic<bool> done = false;
};

detail::SpawnRequest git_request(const std::filesystem::path& folder, std::span<const std::string> args) {
    detail::SpawnRequest request;
    request.program = "git";
    // The folder goes to Git as its bytes, valid Unicode or not.
    request.args = {"-C", folder.native(), "-c", "core.hooksPath=/dev/null", "-c", "core.fsmonitor=false",
                    "-c", "pager.log=false"};
    request.args.insert(request.args.end(), args.begin(), args.end());
    request.environment = {{"GIT_TERMINAL_PROMPT", "0"}, {"GIT_OPTIONAL_LOCKS", "0"}};
    return request;
}

// Waits until the reader is done or `deadline` passes; true when it is done.
bool wait_for_reader(const ReaderOutcome& outcome, Clock::time_point deadline) {
    while (!outcome.done.load(std::memory_order_acquire)) {
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(poll_interval);
    }
    return true;
}

}  // namespace

Result<std::string> git(const std::filesystem::path& folder, std::span<const std::string> args) {
    auto child = detail::ChildProcess::spawn(git_request(folder, args));
    if (!child) return fail(child.error() == detail::SpawnError::no_pipe ? output_unavailable : not_installed);
    auto output = child->take_output();
    if (!output) return fail(output_unavailable);

    // Declared after `child`, so on any early return the reader is stopped and
    // joined before the child is killed and reaped.
    ReaderOutcome outcome;
    std::jthread reader;
    try {
        reader = std::jthread([&outcome, fd = std::move(output)](std::stop_token stop) mutable {
            try {
                outcome.read = detail::read_bounded(std::move(fd), max_output_bytes + 1, stop);
            } catch (...) {
                outcome.fatal = true;
            }
            outcome.done.store(true, std::memory_order_release);
        });
    } catch (const std::system_error&) {
        return fail(output_task_failed);
    }

    const auto start = Clock::now();
    std::optional<detail::ChildState> ended;
    for (;;) {
        auto state = child->poll();
        if (state == detail::ChildState::succeeded || state == detail::ChildState::failed) {
            ended = state;
            break;
        }
        if (state == detail::ChildState::unknown || Clock::now() - start >= time_limit) break;
        std::this_thread::sleep_for(poll_interval);
    }

    if (!ended) {
        child->kill_and_reap();
        reader.request_stop();
        reader.join();
        return fail(timed_out);
    }

    // Git has ended, but something it started may still hold the pipe open.
    if (!wait_for_reader(outcome, std::max(start + time_limit, Clock::now() + drain_grace))) {
        reader.request_stop();
        reader.join();
        return fail(timed_out);
    }
    reader.join();

    if (outcome.fatal) return fail(output_task_failed);
    if (*ended != detail::ChildState::succeeded || outcome.read.read_failed ||
        outcome.read.bytes.size() > max_output_bytes)
        return fail(unavailable_or_too_large);
    if (!is_valid_utf8(outcome.read.bytes)) return fail(not_utf8);
    return std::move(outcome.read.bytes);
}

Result<std::string> git(const std::filesystem::path& folder, std::initializer_list<std::string> args) {
    return git(folder, std::span<const std::string>(args.begin(), args.size()));
}

}  // namespace kes
