/*
 * Gives tests a scratch folder, file writing and shell commands. A failed write or command is
 * recorded as a non-fatal Google Test failure, so the caller carries on after it.
 */
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sys/wait.h>

namespace kes::testing {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kes-test-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs a writable buffer, and path_ can be
    // set only afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    // Errors are collected here and dropped, since a destructor must not throw.
    std::error_code ignored;
    // Tests may leave read-only folders behind; make them writable so removal succeeds.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        // Links are skipped because changing permissions follows them and could alter a folder
        // outside this one.
        if (it->is_directory(ignored) && !it->is_symlink(ignored))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
    }
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

void write_file(const std::filesystem::path& file, std::string_view content) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out) ADD_FAILURE() << "cannot write " << file;
}

std::string shell_quote(std::string_view text) {
    std::string quoted = "'";
    for (char c : text) {
        // A single-quoted string cannot hold a quote, so it is closed, an escaped quote is added
        // and it is reopened: it's becomes 'it'\''s'.
        if (c == '\'') quoted += "'\\''";
        else quoted += c;
    }
    return quoted + "'";
}

std::string sh(const std::filesystem::path& folder, const std::string& command) {
    // The braces make && cover the whole command, so none of it runs when cd fails. The newline
    // ends the command even without a semicolon.
    std::string full = "cd " + shell_quote(folder.string()) + " && { " + command + "\n}";
    FILE* pipe = ::popen(full.c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "cannot run: " << command;
        return {};
    }
    std::string output;
    std::array<char, 4096> buffer{};
    std::size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) output.append(buffer.data(), n);
    int status = ::pclose(pipe);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ADD_FAILURE() << "command failed: " << command;
    return output;
}

}  // namespace kes::testing
