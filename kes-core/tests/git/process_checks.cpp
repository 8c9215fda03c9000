/*
 * Reads /proc and the wait status to tell whether a test left descriptors or processes behind, and
 * swaps an environment variable for the life of an object.
 */
#include "process_checks.h"

#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <thread>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace kes::testing {

std::size_t open_descriptor_count() {
    std::size_t count = 0;
    // The directory being read is open too and adds one to each count, so compare two counts
    // instead of relying on a single number.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

// With WNOHANG, waitpid gives 0 for a running child and reaps a finished one. Both results mean
// there was a child, so the answer is false.
bool has_no_child() { return ::waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD; }

namespace {

bool gone_now(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    if (!stat) return true;
    std::string line;
    std::getline(stat, line);
    // The process name stands in parentheses and may itself contain ")", so the last one is
    // searched. In "7 (a) b) Z" the state letter is two places after it.
    auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

}  // namespace

bool process_gone(int pid) {
    // A killed process that is not our child dies asynchronously; give it a moment.
    for (int attempt = 0; attempt < 200; ++attempt) {
        if (gone_now(pid)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

ScopedEnv::ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
    // A variable that was not set before is removed again, which differs from leaving it empty.
    if (old_) ::setenv(name_.c_str(), old_->c_str(), 1);
    else ::unsetenv(name_.c_str());
}

}  // namespace kes::testing
