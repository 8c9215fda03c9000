#pragma once
// A repository's safe identity and its recent commits, read through the Git
// runner (so it blocks for as long as Git runs).

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "kes/result.h"

namespace kes {

struct Commit {
    std::string ref;                     // full hash as Git prints it
    std::string occurred_at;             // committer date, strict ISO 8601 with offset
    std::optional<std::string> subject;  // only when subjects were asked for
    std::optional<std::string> branch;   // only when branches were asked for, on the head commit
    friend bool operator==(const Commit&, const Commit&) = default;
};

struct GitContext {
    std::string identity;                // sanitised identity of the remote "origin"
    std::vector<Commit> commits;         // newest first, at most 100
    friend bool operator==(const GitContext&, const GitContext&) = default;
};

struct GitContextOptions {
    bool subjects = false;
    bool branches = false;
};

[[nodiscard]] Result<GitContext> git_context(const std::filesystem::path& folder, std::string_view since,
                                             GitContextOptions options);

// Parses the output of the log command of `git_context`; exposed for tests and fuzzing.
[[nodiscard]] std::vector<Commit> parse_commit_log(std::string_view log, bool subjects,
                                                   const std::optional<std::string>& branch,
                                                   std::string_view head);

// JSON form: {"identity", "commits": [{"ref", "occurredAt", "subject"?, "branch"?}]};
// absent optional members are left out.
[[nodiscard]] nlohmann::json to_json(const GitContext& context);

}  // namespace kes
