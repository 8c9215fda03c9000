// Sampling: the metadata fingerprint of a repository's files plus its branch
// and head. Only metadata is looked up; no file is ever opened for reading.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <future>
#include <span>
#include <thread>
#include <system_error>
#include <tuple>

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

// What the fingerprint needs of one listed file.
struct FileMetadata {
    bool counts = false;
    std::uint64_t size = 0;
    std::int64_t seconds = 0;
    std::uint32_t nanoseconds = 0;
};

// Feeds one counting file into the fingerprint stream.
void add_file(SipHasher13& hasher, std::string& record, std::string_view entry, const FileMetadata& file) {
    record.assign(entry);
    record += '\xFF';
    append_le(record, file.size, 8);
    append_le(record, 1, 8);  // Linux always reports a modification time
    append_le(record, static_cast<std::uint64_t>(file.seconds), 8);
    append_le(record, file.nanoseconds, 4);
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

// Looks up `entries` in order into `out` (same length).
void look_up(const std::string& top, std::span<const std::string_view> entries, std::span<FileMetadata> out) {
    MetadataWalker walker(top);
    struct stat info {};
    for (std::size_t i = 0; i < entries.size(); ++i) {
        std::string_view entry = entries[i];
        if (entry.front() == '/' || has_parent_component(entry)) continue;
        if (!walker.regular_file(entry, info)) continue;
        out[i] = FileMetadata{true, static_cast<std::uint64_t>(info.st_size),
                              static_cast<std::int64_t>(info.st_mtim.tv_sec),
                              static_cast<std::uint32_t>(info.st_mtim.tv_nsec)};
    }
}

// Splits the lookups over the cores: they are system calls that wait on the
// file system, while the fingerprint itself stays one pass in list order.
std::vector<FileMetadata> look_up_all(const std::string& top, std::span<const std::string_view> entries) {
    std::vector<FileMetadata> metadata(entries.size());
    constexpr std::size_t entries_per_worker = 2000;
    std::size_t workers = std::min<std::size_t>({std::max(1u, std::thread::hardware_concurrency()), 4,
                                                 entries.size() / entries_per_worker + 1});
    {
        std::vector<std::jthread> threads;  // joined at the end of this block
        std::size_t begin = 0;
        for (std::size_t w = 0; w < workers; ++w) {
            std::size_t end = entries.size() * (w + 1) / workers;
            auto part = entries.subspan(begin, end - begin);
            auto into = std::span(metadata).subspan(begin, end - begin);
            begin = end;
            if (w + 1 < workers) {
                try {
                    threads.emplace_back([&top, part, into] { look_up(top, part, into); });
                    continue;
                } catch (const std::system_error&) {
                    // No thread to spare: this share is looked up here.
                }
            }
            look_up(top, part, into);
        }
    }
    return metadata;
}

}  // namespace

Result<void> verify_identity(const Repository& repository) {
    const fs::path top(repository.path);
    std::error_code error;
    fs::path canonical = fs::canonical(top, error);
    if (error || canonical != top || file_id(top) != repository.file_id) return fail(std::string(moved_message));
    return {};
}

Result<Sample> sample(const Repository& repository) {
    if (auto identity = verify_identity(repository); !identity) return fail(std::move(identity.error()));
    const fs::path top(repository.path);

    // Branch and head are read while the files are listed and looked up: each Git
    // run costs a process start and the runner's polling, and they are independent.
    auto read_position = [&top] {
        return std::pair{git_line_or(top, {"symbolic-ref", "--quiet", "--short", "HEAD"}, "HEAD", limit::text_chars),
                         git_line_or(top, {"rev-parse", "--verify", "HEAD"}, "", limit::head_chars)};
    };
    std::future<std::pair<std::string, std::string>> position;
    try {
        position = std::async(std::launch::async, read_position);
    } catch (const std::system_error&) {
        // No thread to spare: read them after the listing instead.
    }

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

    const auto metadata = look_up_all(repository.path, entries);
    SipHasher13 hasher;
    std::string record;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (metadata[i].counts) add_file(hasher, record, entries[i], metadata[i]);

    Sample result;
    result.fingerprint = hasher.finish();
    std::tie(result.branch, result.head) = position.valid() ? position.get() : read_position();
    return result;
}

}  // namespace kes::tracking
