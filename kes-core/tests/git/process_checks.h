#pragma once
// Checks that a call left no child process and no descriptor behind, and a
// scoped change of one environment variable, for the runner's tests.

#include <cstddef>
#include <optional>
#include <string>

namespace kes::testing {

// Number of open descriptors of this process.
[[nodiscard]] std::size_t open_descriptor_count();

// True when this process has no child, running or zombie.
[[nodiscard]] bool has_no_child();

// True when no process with `pid` exists any more, or will within two seconds
// (a zombie of someone else counts as gone).
[[nodiscard]] bool process_gone(int pid);

class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

}  // namespace kes::testing
