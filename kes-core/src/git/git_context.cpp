/*
 * Gathers a repository's sanitized origin identity and recent commits by running Git several times
 * in the folder. Steps run in order and the first failure ends the call with its error, except
 * that a failed head lookup becomes an empty string.
 */
#include <algorithm>

#include "kes/git.h"
#include "kes/git_context.h"
#include "kes/remote.h"
#include "kes/text.h"

namespace kes {
namespace {

constexpr std::size_t max_branch_characters = 120;

// Ten bytes of digits and dashes; where the dashes sit is left to Git.
bool looks_like_date(std::string_view since) {
    // "2024-06-01" passes; "2024-6-1" has eight bytes and is refused.
    return since.size() == 10 &&
           std::all_of(since.begin(), since.end(), [](char c) { return (c >= '0' && c <= '9') || c == '-'; });
}

}  // namespace

Result<GitContext> git_context(const std::filesystem::path& folder, std::string_view since,
                               GitContextOptions options, std::optional<long long> since_moment) {
    // Checked even when `since_moment` is given and replaces the date below.
    if (!looks_like_date(since)) return fail("Use --since YYYY-MM-DD");

    auto remote = git(folder, {"remote", "get-url", "origin"});
    if (!remote) return fail(remote.error());
    auto identity = sanitize_remote(*remote);
    if (!identity) return fail(identity.error());

    // A repository without commits has no head; that is not an error here.
    std::string head = git(folder, {"rev-parse", "--verify", "HEAD"}).value_or("");

    std::optional<std::string> branch;
    if (options.branches) {
        auto current = git(folder, {"branch", "--show-current"});
        if (!current) return fail(current.error());
        // On a detached head Git prints nothing yet succeeds, so the branch is set but empty,
        // unlike the unset one when branches are off.
        branch = std::string(first_scalars(trim_white_space(*current), max_branch_characters));
    }

    // A moment of 1700000000 becomes "--since=@1700000000". Signature output is switched off
    // because a user's configuration could otherwise mix it into the records.
    auto log = git(folder, {"--no-pager", "log", "--no-show-signature", "--max-count=100",
                            since_moment ? "--since=@" + std::to_string(*since_moment)
                                                 : "--since=" + std::string(since),
                            options.subjects ? "--format=%H%x1f%cI%x1f%s" : "--format=%H%x1f%cI", "--"});
    if (!log) return fail(log.error());

    return GitContext{std::move(*identity), parse_commit_log(*log, options.subjects, branch, head)};
}

}  // namespace kes
