// The activity store file: whole-file reads at start-up and atomic whole-file
// rewrites whenever its content changes.
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <system_error>

#include "kes/tracking/folder_flush.h"
#include "kes/tracking/json.h"
#include "kes/tracking/records.h"
#include "kes/tracking/vocabulary.h"

namespace kes::tracking {
namespace {

namespace fs = std::filesystem;

class FileHandle {
public:
    explicit FileHandle(int fd) : fd_(fd) {}
    ~FileHandle() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    [[nodiscard]] int get() const { return fd_; }
    [[nodiscard]] bool valid() const { return fd_ >= 0; }

private:
    int fd_;
};

Result<std::string> read_whole(const fs::path& path) {
    const Result<std::string> unreadable = fail("Local activity could not be read");
    FileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.valid()) return unreadable;
    std::string content;
    struct stat info {};
    if (::fstat(file.get(), &info) == 0 && info.st_size > 0) content.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[1 << 16];
    for (;;) {
        ssize_t n = ::read(file.get(), buffer, sizeof buffer);
        if (n == 0) return content;
        if (n < 0) {
            if (errno == EINTR) continue;
            return unreadable;
        }
        content.append(buffer, static_cast<std::size_t>(n));
    }
}

bool write_all(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// True when `path` is already the store this save would write: a regular file
// (not a link), owner-only like every saved store, holding exactly `content`.
bool holds_exactly(const fs::path& path, std::string_view content) {
    FileHandle file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (!file.valid() || ::fstat(file.get(), &info) != 0) return false;
    if (!S_ISREG(info.st_mode) || (info.st_mode & 07777) != 0600) return false;
    if (static_cast<std::uint64_t>(info.st_size) != content.size()) return false;
    char buffer[1 << 16];
    for (;;) {
        ssize_t n = ::read(file.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return content.empty();
        const auto read = static_cast<std::size_t>(n);
        if (read > content.size() || std::memcmp(buffer, content.data(), read) != 0) return false;
        content.remove_prefix(read);
    }
}

// A rename is durable only once the folder entry itself reaches the device.
bool sync_folder(const fs::path& folder) {
    FileHandle dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.valid()) return false;
    return ::fsync(dir.get()) == 0 || folder_flush_unsupported(errno);
}

// A close upper estimate, so the buffer is allocated once (escapes may still grow it).
std::size_t estimated_size(const Tracker& tracker) {
    std::size_t size = 256 + tracker.repositories.size() * 512;
    for (const auto& session : tracker.sessions) {
        size += 256;
        for (const auto& evidence : session.evidence) size += 48 + evidence.kind.size() + evidence.detail.size();
    }
    return size;
}

}  // namespace

bool folder_flush_unsupported(int error) noexcept {
    // EINVAL: "fd is bound to a special file which does not support synchronization".
    return error == EINVAL || error == ENOTSUP || error == EOPNOTSUPP || error == ENOSYS;
}

Result<Tracker> Tracker::load(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return Tracker{};

    auto content = read_whole(path);
    if (!content) return fail(std::move(content.error()));
    auto tracker = tracker_from_json(*content);
    if (!tracker) return tracker;

    // The time the program was not running is never work: close what was open.
    for (auto& session : tracker->sessions) {
        if (!session.is_open()) continue;
        session.state = state::completed;
        session.event(session.ended_at, kind::interrupted, detail::interrupted);
    }
    return tracker;
}

Result<void> Tracker::save(const fs::path& path) const {
    if (path.empty() || !path.has_filename() || !path.has_parent_path()) return fail("Invalid activity store");
    const fs::path folder = path.parent_path();

    std::error_code error;
    fs::create_directories(folder, error);
    if (error) return fail("Cannot create local activity store");

    std::string buffer;
    buffer.reserve(estimated_size(*this));
    if (auto encoded = append_json(buffer, *this); !encoded) return encoded;
    // Rewriting the same bytes every cycle would only wear the disk.
    if (holds_exactly(path, buffer)) return {};

    fs::path temporary = path;
    temporary.replace_extension("tmp");
    FileHandle file(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (!file.valid()) return fail("Cannot save local activity");

    if (!write_all(file.get(), buffer)) return fail("Cannot write local activity");
    if (::fsync(file.get()) != 0) return fail("Cannot persist local activity");
    if (::rename(temporary.c_str(), path.c_str()) != 0) return fail("Cannot replace local activity store");
    if (!sync_folder(folder)) return fail("Cannot persist local activity");
    return {};
}

}  // namespace kes::tracking
