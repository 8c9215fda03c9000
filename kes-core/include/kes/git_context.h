#pragma once
// A repository's safe identity and its recent commits, read through the Git
// runner: `git_context` blocks for as long as Git runs (up to four commands),
// so call it from a worker, never from the user-interface thread. Errors are
// the messages of the runner, of `sanitize_remote`, or "Use --since YYYY-MM-DD".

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

// With `since_moment` (seconds since the epoch), the commits since that moment
// instead of since the date as Git reads it (that date at this machine's time
// of day): the start of the day in the workspace's zone. The date is still checked.
[[nodiscard]] Result<GitContext> git_context(const std::filesystem::path& folder, std::string_view since,
                                             GitContextOptions options,
                                             std::optional<long long> since_moment = std::nullopt);

// Parses the output of the log command of `git_context` (valid UTF-8, as the
// runner guarantees): one commit per line of fields split at byte 0x1F; lines
// with fewer than two fields are skipped. `branch`, when given, goes on the
// commit whose ref equals `head` (trimmed). Exposed for tests and fuzzing.
[[nodiscard]] std::vector<Commit> parse_commit_log(std::string_view log, bool subjects,
                                                   const std::optional<std::string>& branch,
                                                   std::string_view head);

// JSON form, keys in this order: {"identity", "commits": [{"ref", "occurredAt",
// "subject"?, "branch"?}]}; absent optional members are left out.
[[nodiscard]] nlohmann::ordered_json to_json(const GitContext& context);

}  // namespace kes
