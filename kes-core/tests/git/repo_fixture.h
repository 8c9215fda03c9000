#pragma once
// Real Git repositories for the tests, built without relying on any global or
// system Git configuration.

#include <filesystem>
#include <string>

namespace kes::testing {

// Makes `folder` an empty repository on branch "main" with its own identity.
void init_repository(const std::filesystem::path& folder);

// Adds `count` commits to the current branch in one fast-import run; commit i
// (from 1) has the message "commit i" and committer time `first_time + i` seconds
// since the epoch in zone +0200.
void add_commits(const std::filesystem::path& folder, int count, long first_time);

}  // namespace kes::testing
