#pragma once
// Test fixtures shared by the core's tests: a temporary folder removed on
// destruction, and a shell runner for building fixtures (never for the code
// under test, which has its own process handling).

#include <filesystem>
#include <string>
#include <string_view>

namespace kes::testing {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const { return path_; }
    [[nodiscard]] std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Writes `content` to `file`, creating parent folders.
void write_file(const std::filesystem::path& file, std::string_view content);

// Runs `command` with /bin/sh in `folder`; fails the current test when it exits non-zero.
// Returns its standard output.
std::string sh(const std::filesystem::path& folder, const std::string& command);

// Quotes `text` for a POSIX shell.
std::string shell_quote(std::string_view text);

}  // namespace kes::testing
