#include "git/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern "C" char** environ;

namespace kes::detail {
namespace {

// Moves a descriptor above the standard ones, so that wiring the child's
// standard streams can never overwrite it; keeps it close-on-exec.
bool lift_above_standard_streams(UniqueFd& fd) {
    if (fd.get() > STDERR_FILENO) return true;
    int lifted = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    if (lifted < 0) return false;
    fd.reset(lifted);
    return true;
}

struct Pipe {
    UniqueFd read;
    UniqueFd write;
};

std::expected<Pipe, SpawnError> make_output_pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(SpawnError::no_pipe);
    Pipe pipe{UniqueFd(fds[0]), UniqueFd(fds[1])};
    if (!lift_above_standard_streams(pipe.read) || !lift_above_standard_streams(pipe.write))
        return std::unexpected(SpawnError::no_pipe);
    return pipe;
}

// This process's environment with the requested variables replaced or added.
std::vector<std::string> child_environment(const SpawnRequest& request) {
    std::vector<std::string> entries;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        std::string_view text(*entry);
        bool replaced = false;
        for (const auto& [name, value] : request.environment) {
            if (text.size() > name.size() && text.starts_with(name) && text[name.size()] == '=') replaced = true;
        }
        if (!replaced) entries.emplace_back(text);
    }
    for (const auto& [name, value] : request.environment) entries.push_back(name + "=" + value);
    return entries;
}

std::vector<char*> pointers_to(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    pointers.reserve(strings.size() + 1);
    for (auto& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

class FileActions {
public:
    FileActions() { ok_ = ::posix_spawn_file_actions_init(&actions_) == 0; }
    ~FileActions() {
        if (ok_) ::posix_spawn_file_actions_destroy(&actions_);
    }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;

    // Standard output to `output`, standard input and error to the null device,
    // and nothing else: descriptors that others opened without close-on-exec
    // stay out of the child too.
    bool wire(int output) {
        return ok_ && ::posix_spawn_file_actions_adddup2(&actions_, output, STDOUT_FILENO) == 0 &&
               ::posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0) == 0 &&
               ::posix_spawn_file_actions_addopen(&actions_, STDERR_FILENO, "/dev/null", O_WRONLY, 0) == 0 &&
               close_the_rest();
    }
    [[nodiscard]] const posix_spawn_file_actions_t* get() const { return &actions_; }

private:
    bool close_the_rest() {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
        return ::posix_spawn_file_actions_addclosefrom_np(&actions_, STDERR_FILENO + 1) == 0;
#else
        return true;  // our own descriptors are close-on-exec either way
#endif
    }

    posix_spawn_file_actions_t actions_{};
    bool ok_ = false;
};

class SpawnAttributes {
public:
    SpawnAttributes() { ok_ = ::posix_spawnattr_init(&attr_) == 0; }
    ~SpawnAttributes() {
        if (ok_) ::posix_spawnattr_destroy(&attr_);
    }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;

    // A fresh process group, so a time-out also ends whatever the child started,
    // and default signal handling (an ignored SIGPIPE would otherwise be inherited,
    // and a child must die when its reader stops early).
    bool configure() {
        sigset_t none;
        sigset_t all;
        sigemptyset(&none);
        sigfillset(&all);
        return ok_ && ::posix_spawnattr_setpgroup(&attr_, 0) == 0 &&
               ::posix_spawnattr_setsigmask(&attr_, &none) == 0 &&
               ::posix_spawnattr_setsigdefault(&attr_, &all) == 0 &&
               ::posix_spawnattr_setflags(&attr_, static_cast<short>(POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK |
                                                                     POSIX_SPAWN_SETSIGDEF)) == 0;
    }
    [[nodiscard]] const posix_spawnattr_t* get() const { return &attr_; }

private:
    posix_spawnattr_t attr_{};
    bool ok_ = false;
};

}  // namespace

std::expected<ChildProcess, SpawnError> ChildProcess::spawn(const SpawnRequest& request) {
    auto pipe = make_output_pipe();
    if (!pipe) return std::unexpected(pipe.error());

    std::vector<std::string> arguments;
    arguments.reserve(request.args.size() + 1);
    arguments.push_back(request.program);
    arguments.insert(arguments.end(), request.args.begin(), request.args.end());
    auto argv = pointers_to(arguments);
    auto environment = child_environment(request);
    auto envp = pointers_to(environment);

    FileActions actions;
    SpawnAttributes attributes;
    if (!actions.wire(pipe->write.get()) || !attributes.configure()) return std::unexpected(SpawnError::not_started);

    pid_t pid = -1;
    if (::posix_spawnp(&pid, request.program.c_str(), actions.get(), attributes.get(), argv.data(), envp.data()) != 0)
        return std::unexpected(SpawnError::not_started);
    // From here on the child is owned: any later failure kills and reaps it.
    ChildProcess child(pid, std::move(pipe->read));
    // Only the child may hold the write end, so its exit ends the reader's input.
    pipe->write.reset();
    return child;
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), output_(std::move(other.output_)) {}

ChildProcess::~ChildProcess() { kill_and_reap(); }

ChildState ChildProcess::poll() noexcept {
    if (pid_ < 0) return ChildState::unknown;
    int status = 0;
    pid_t result;
    do {
        result = ::waitpid(pid_, &status, WNOHANG);
    } while (result < 0 && errno == EINTR);
    if (result == 0) return ChildState::running;
    if (result < 0) return ChildState::unknown;
    pid_ = -1;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ChildState::succeeded : ChildState::failed;
}

void ChildProcess::kill_and_reap() noexcept {
    if (pid_ < 0) return;
    // The child leads its own group (set at spawn), so this also ends what it
    // started; the child itself is killed too in case it left the group.
    ::kill(-pid_, SIGKILL);
    ::kill(pid_, SIGKILL);
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
}

}  // namespace kes::detail
