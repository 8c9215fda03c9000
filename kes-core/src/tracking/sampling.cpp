// Sampling: the metadata fingerprint of a repository's files plus its branch
// and head. Only metadata is looked up; no file is ever opened for reading.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "kes/git.h"
#include "kes/text.h"
#include "kes/tracking/discovery.h"
#include "kes/tracking/primitives.h"
#include "kes/tracking/sampling.h"
#include "kes/tracking/siphash.h"
#include "kes/tracking/vocabulary.h"

namespace kes::tracking {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view moved_message = "Repository moved or changed identity; select it again before observing.";

void append_le(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Feeds one counting file into the fingerprint stream.
void add_file(SipHasher13& hasher, std::string& record, std::string_view entry, const struct stat& info) {
    record.assign(entry);
    record += '\xFF';
    append_le(record, static_cast<std::uint64_t>(info.st_size), 8);
    append_le(record, 1, 8);  // Linux always reports a modification time
    append_le(record, static_cast<std::uint64_t>(static_cast<std::int64_t>(info.st_mtim.tv_sec)), 8);
    append_le(record, static_cast<std::uint64_t>(info.st_mtim.tv_nsec), 4);
    hasher.write(record);
}

bool has_parent_component(std::string_view entry) {
    for (;;) {
        std::size_t slash = entry.find('/');
        if (entry.substr(0, slash) == "..") return true;
        if (slash == std::string_view::npos) return false;
        entry.remove_prefix(slash + 1);
    }
}

// Components that would make the joined path differ from its canonical form
// even without links ("." or empty parts).
bool is_plain(std::string_view entry) {
    if (entry.empty() || entry.front() == '/' || entry.back() == '/') return false;
    for (;;) {
        std::size_t slash = entry.find('/');
        std::string_view part = entry.substr(0, slash);
        if (part.empty() || part == ".") return false;
        if (slash == std::string_view::npos) return true;
        entry.remove_prefix(slash + 1);
    }
}

bool lies_inside(std::string_view canonical, std::string_view top) {
    if (!canonical.starts_with(top)) return false;
    return canonical.size() == top.size() || canonical[top.size()] == '/' || top == "/";
}

// Metadata of the listed files, relative to open folder handles. Sorted entries
// keep each folder's files together, so every folder is opened once. Folders are
// opened without following links: a file reached only through real folders and
// not itself a link resolves to its own path inside the repository, so the
// canonical resolution is needed only where a folder could not be opened that way.
class MetadataWalker {
public:
    explicit MetadataWalker(const std::string& top) : top_(top) {
        levels_.push_back({"", ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)});
    }
    ~MetadataWalker() {
        for (auto& level : levels_)
            if (level.fd >= 0) ::close(level.fd);
    }
    MetadataWalker(const MetadataWalker&) = delete;
    MetadataWalker& operator=(const MetadataWalker&) = delete;

    // True with `info` filled when `entry` is a regular file that counts.
    bool regular_file(std::string_view entry, struct stat& info) {
        if (!is_plain(entry)) return slow_lookup(entry, info);
        std::size_t slash = entry.rfind('/');
        std::string_view folder = slash == std::string_view::npos ? std::string_view() : entry.substr(0, slash);
        std::string_view name = slash == std::string_view::npos ? entry : entry.substr(slash + 1);
        int fd = enter(folder);
        if (fd < 0) return slow_lookup(entry, info);
        name_.assign(name);
        if (::fstatat(fd, name_.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return false;
        return S_ISREG(info.st_mode);
    }

private:
    struct Level {
        std::string_view component;
        int fd;
    };

    // Makes the open levels match `folder`; returns its handle, or -1.
    int enter(std::string_view folder) {
        std::size_t depth = 1;
        std::string_view rest = folder;
        // Keep the levels shared with the previous entry's folder.
        while (!rest.empty() && depth < levels_.size()) {
            std::size_t slash = rest.find('/');
            if (rest.substr(0, slash) != levels_[depth].component) break;
            ++depth;
            rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        }
        while (levels_.size() > depth) {
            if (levels_.back().fd >= 0) ::close(levels_.back().fd);
            levels_.pop_back();
        }
        while (!rest.empty()) {
            std::size_t slash = rest.find('/');
            std::string_view part = rest.substr(0, slash);
            int parent = levels_.back().fd;
            int fd = -1;
            if (parent >= 0) {
                name_.assign(part);
                fd = ::openat(parent, name_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            }
            levels_.push_back({part, fd});
            rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        }
        return levels_.back().fd;
    }

    // The general rule: resolve the joined path, refuse what lies outside the
    // repository, then look the entry up without following a final link.
    bool slow_lookup(std::string_view entry, struct stat& info) {
        std::string joined = top_;
        if (joined.back() != '/') joined += '/';
        joined += entry;
        if (char* resolved = ::realpath(joined.c_str(), nullptr)) {
            bool inside = lies_inside(resolved, top_);
            std::free(resolved);
            if (!inside) return false;
        }
        if (::lstat(joined.c_str(), &info) != 0) return false;
        return S_ISREG(info.st_mode);
    }

    const std::string& top_;
    std::vector<Level> levels_;
    std::string name_;
};

std::string git_line_or(const fs::path& folder, std::initializer_list<std::string> args, std::string fallback,
                        std::size_t limit) {
    auto output = git(folder, args);
    std::string_view line = output ? trim_white_space(*output) : std::string_view(fallback);
    return first_chars(line, limit);
}

}  // namespace

Result<Sample> sample(const Repository& repository) {
    const fs::path top(repository.path);
    std::error_code error;
    fs::path canonical = fs::canonical(top, error);
    if (error || canonical != top || file_id(top) != repository.file_id) return fail(std::string(moved_message));

    auto listing = git(top, {"ls-files", "-z", "--cached", "--others", "--exclude-standard"});
    if (!listing) return fail(std::move(listing.error()));

    std::vector<std::string_view> entries;
    std::string_view rest = *listing;
    while (!rest.empty()) {
        std::size_t nul = rest.find('\0');
        std::string_view entry = rest.substr(0, nul);
        if (!entry.empty() && !ignored(entry)) entries.push_back(entry);
        if (nul == std::string_view::npos) break;
        rest.remove_prefix(nul + 1);
    }
    std::sort(entries.begin(), entries.end());
    entries.erase(std::unique(entries.begin(), entries.end()), entries.end());
    if (entries.size() > limit::sampled_files) return fail("Repository exceeds the 20,000-file observation limit.");

    SipHasher13 hasher;
    {
        MetadataWalker walker(repository.path);
        std::string record;
        struct stat info {};
        for (std::string_view entry : entries) {
            if (entry.front() == '/' || has_parent_component(entry)) continue;
            if (walker.regular_file(entry, info)) add_file(hasher, record, entry, info);
        }
    }

    Sample result;
    result.fingerprint = hasher.finish();
    result.branch = git_line_or(top, {"symbolic-ref", "--quiet", "--short", "HEAD"}, "HEAD", limit::text_chars);
    result.head = git_line_or(top, {"rev-parse", "--verify", "HEAD"}, "", limit::head_chars);
    return result;
}

}  // namespace kes::tracking
