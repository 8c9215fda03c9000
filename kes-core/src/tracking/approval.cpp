// Approval: reading a new repository record and adding it to the tracker, or
// refreshing the record of a repository approved before.
#include "kes/git.h"
#include "kes/remote.h"
#include "kes/text.h"
#include "kes/tracking/discovery.h"
#include "kes/tracking/primitives.h"
#include "kes/tracking/vocabulary.h"

namespace kes::tracking {
namespace {

namespace fs = std::filesystem;

// Git's one-line answer trimmed, or nothing when the command failed.
std::optional<std::string> git_line(const fs::path& folder, std::initializer_list<std::string> args) {
    auto output = git(folder, args);
    if (!output) return std::nullopt;
    return std::string(trim_white_space(*output));
}

// Falls back to a fixed name when the path has no last component, as for "/", or when its bytes
// are not valid UTF-8.
std::string folder_name(const fs::path& top) {
    const fs::path component = top.filename();
    const std::string& last = component.native();
    if (last.empty() || !is_valid_utf8(last)) return "Repository";
    return first_chars(last, limit::text_chars);
}

}  // namespace

// Builds a complete record from Git's answers without touching the tracker. Only a failure to find
// the top-level folder is an error; a missing remote, branch or default branch falls back or stays
// empty.
Result<Repository> inspect(const fs::path& path, std::string_view workspace_id) {
    auto top = root(path);
    if (!top) return fail(std::move(top.error()));

    std::optional<std::string> remote;
    // Without an origin, or when its URL yields no identity, remote stays empty and the repository
    // counts as local.
    if (auto url = git(*top, {"remote", "get-url", "origin"})) {
        if (auto identity = sanitize_remote(*url)) remote = std::move(*identity);
    }

    Repository repository;
    repository.id = new_id();

    auto branch = git_line(*top, {"symbolic-ref", "--quiet", "--short", "HEAD"});
    // On a detached HEAD symbolic-ref fails, so the branch is recorded as "HEAD".
    repository.branch = first_chars(branch ? *branch : "HEAD", limit::text_chars);

    if (auto default_branch = git_line(*top, {"symbolic-ref", "--quiet", "--short", "refs/remotes/origin/HEAD"})) {
        // The short form names the remote too: "origin/main" is stored as "main".
        std::string_view name = *default_branch;
        while (name.starts_with("origin/")) name.remove_prefix(7);
        repository.default_branch = first_chars(name, limit::text_chars);
    }

    repository.workspace_id = std::string(workspace_id);
    // Needs the id set above, and must run before remote is moved into the record below. The id
    // makes a local identity distinct for each new record.
    repository.identity = remote ? *remote : "local/" + repository.id;
    repository.name = folder_name(*top);
    repository.path = top->native();
    repository.remote = std::move(remote);
    repository.mode = std::string(mode::manual);
    repository.file_id = file_id(*top);
    return repository;
}

// Inspects first, then compares the fresh record with the known ones, so matching works on the
// resolved top-level folder even if path lies deeper inside the repository.
Result<Repository> Tracker::add(const fs::path& path, std::string_view workspace_id) {
    auto fresh = inspect(path, workspace_id);
    if (!fresh) return fresh;

    for (auto& known : repositories) {
        // The same folder may be approved separately in different workspaces.
        if (known.workspace_id != fresh->workspace_id) continue;
        // Skipped only if both path and file id differ. A moved folder still matches by file id,
        // and a folder recreated at the old path matches by path.
        if (fs::path(known.path) != fs::path(fresh->path) && known.file_id != fresh->file_id) continue;
        // The same repository approved again, moved, or replaced: keep its identity and settings.
        known.path = std::move(fresh->path);
        known.name = std::move(fresh->name);
        known.remote = std::move(fresh->remote);
        known.file_id = std::move(fresh->file_id);
        // Returns before the limit check, so a known repository can be refreshed even when the
        // list is full. The new id from inspect is dropped.
        return known;
    }

    // Counts the repositories of all workspaces together.
    if (repositories.size() >= limit::repositories) return fail("Limit of 200 approved repository paths reached.");
    repositories.push_back(std::move(*fresh));
    return repositories.back();
}

}  // namespace kes::tracking
