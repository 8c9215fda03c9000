#pragma once
// Real Git repositories for tracker tests, built with the Git command line.

#include <filesystem>
#include <string>

#include "temp_dir.h"

namespace kes::tracking::test {

// An empty repository on branch "main" with a local identity for commits.
inline void init_repository(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    kes::testing::sh(folder,
                     "git init -q -b main . && git config user.name Tester && git config user.email tester@example.com"
                     " && git config commit.gpgsign false");
}

// A repository holding one committed file.
inline void committed_repository(const std::filesystem::path& folder) {
    init_repository(folder);
    kes::testing::write_file(folder / "README.md", "hello\n");
    kes::testing::sh(folder, "git add -A && git commit -q -m initial");
}

}  // namespace kes::tracking::test
