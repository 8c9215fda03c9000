// Locating repositories: the top-level folder of a working tree, folder
// identities, the path filter and the bounded workspace search.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <type_traits>

#include "kes/git.h"
#include "kes/text.h"
#include "kes/tracking/discovery.h"
#include "kes/tracking/primitives.h"
#include "kes/tracking/vocabulary.h"

namespace kes::tracking {
namespace {

namespace fs = std::filesystem;

// Compared with whole path components, case-sensitively.
constexpr std::array<std::string_view, 8> ignored_components = {
    "dist", ".git", "build", ".next", "target", "vendor", "coverage", "node_modules"};
constexpr std::array<std::string_view, 4> ignored_suffixes = {".lock", "-lock.json", ".log", ".kestrum.json"};

// Folder entries that are themselves folders, judged without following links.
std::vector<fs::path> child_folders(const fs::path& folder) {
    std::vector<fs::path> out;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return out;  // unreadable folders are skipped
    while (const dirent* entry = ::readdir(dir)) {
        std::string_view raw(entry->d_name);
        if (raw == "." || raw == "..") continue;
        // Joined from the raw bytes, so a folder whose name is not valid UTF-8 can still be
        // opened; the repaired name below serves only the filter.
        fs::path child = folder / raw;
        bool is_folder = entry->d_type == DT_DIR;
        // Some file systems do not report entry types. lstat then decides, and a link to a folder
        // is still left out.
        if (entry->d_type == DT_UNKNOWN) {
            struct stat info {};
            is_folder = ::lstat(child.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
        }
        if (!is_folder) continue;
        std::string name = to_valid_utf8(raw);
        // Hidden folders are skipped, and so are names the path filter rejects by suffix, such as
        // "old.log".
        if (name.starts_with('.') || ignored(name)) continue;
        out.push_back(std::move(child));
    }
    ::closedir(dir);
    return out;
}

}  // namespace

// Resolves links both before asking Git and in Git's answer, so different routes to one working
// tree give the same path. Any folder inside the tree will do as a starting point.
Result<fs::path> root(const fs::path& folder) {
    std::error_code error;
    fs::path canonical = fs::canonical(folder, error);
    if (error) return fail("Directory is unavailable");
    auto output = git(canonical, {"rev-parse", "--show-toplevel"});
    if (!output) return fail(std::move(output.error()));
    fs::path top = fs::canonical(fs::path(std::string(trim_white_space(*output))), error);
    if (error) return fail("Select a working Git repository");
    return top;
}

// Identifies a folder by device and inode number, which survive a rename within one file system.
// When stat fails, the path itself serves as the identity.
std::string file_id(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return to_valid_utf8(path.native());
    std::uint64_t device;
    // Widened with its sign where the platform's device number is signed.
    if constexpr (std::is_signed_v<decltype(info.st_dev)>)
        device = static_cast<std::uint64_t>(static_cast<std::int64_t>(info.st_dev));
    else
        device = static_cast<std::uint64_t>(info.st_dev);
    // Device 2049 with inode 131 gives "2049:131".
    return std::to_string(device) + ":" + std::to_string(static_cast<std::uint64_t>(info.st_ino));
}

// Excludes a path if any component is on the name list or the whole path ends in a listed suffix.
// "src/build/a.txt" is ignored through "build", while "src/builder/a.txt" is not;
// "web/package-lock.json" is caught by its suffix.
bool ignored(std::string_view path) noexcept {
    std::string_view rest = path;
    for (;;) {
        std::size_t slash = rest.find('/');
        // Without a slash the count is npos, so part becomes the whole remainder and the last
        // component is checked too.
        std::string_view part = rest.substr(0, slash);
        if (std::find(ignored_components.begin(), ignored_components.end(), part) != ignored_components.end())
            return true;
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    return std::any_of(ignored_suffixes.begin(), ignored_suffixes.end(),
                       [&](std::string_view suffix) { return path.ends_with(suffix); });
}

// Tests the name list alone. A folder called "old.log" passes here, because a suffix excludes only
// paths that end in it, not the files below such a folder.
bool ignored_folder(std::string_view name) noexcept {
    return std::find(ignored_components.begin(), ignored_components.end(), name) != ignored_components.end();
}

// Searches depth first with an explicit stack. Only an unavailable workspace is an error; reaching
// a limit ends the search and returns what was found so far.
Result<std::vector<fs::path>> discover(const fs::path& workspace, const DiscoveryLimits& limits) {
    std::error_code error;
    fs::path start = fs::canonical(workspace, error);
    if (error) return fail("Workspace directory unavailable");

    struct Pending {
        fs::path folder;
        std::size_t depth;
    };
    std::vector<Pending> stack{{start, 0}};
    std::vector<fs::path> found;
    std::size_t visited = 0;
    while (!stack.empty()) {
        // Checked before each folder, so a limit of zero visits or results finds nothing.
        if (visited >= limits.visits || found.size() >= limits.results) break;
        Pending next = std::move(stack.back());
        stack.pop_back();

        struct stat info {};
        // Accepts a .git file as well as a folder, since linked worktrees and submodules use a
        // file.
        if (::stat((next.folder / ".git").c_str(), &info) == 0) {
            // A repository: its own tree is never searched, whatever Git says of it.
            if (auto top = root(next.folder)) found.push_back(std::move(*top));
        } else if (next.depth < limits.depth) {
            // The workspace has depth 0. With a depth limit of 2, folders two levels down are
            // still checked for a repository, but their children are not listed.
            for (auto& child : child_folders(next.folder)) stack.push_back({std::move(child), next.depth + 1});
        }
        ++visited;
    }

    // Sorting must come first, because unique drops only neighbouring duplicates; two folders can
    // resolve to the same top level.
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

}  // namespace kes::tracking
