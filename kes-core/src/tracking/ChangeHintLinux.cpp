// Change hints from inotify. For each observed repository every folder of its
// working tree is watched (except folders whose name the path filter always
// excludes, whose contents never count), and so are the parts of its Git folder
// that a sample reads: the Git folder itself (HEAD, index, packed refs, config),
// and its refs and ignore rules. Any event marks the repository as possibly
// changed. An event that may leave part of the tree unwatched (a folder created,
// moved or removed, a watch ended, the queue overflowed) also drops the watches,
// which are placed afresh at the next question, answered "changed".
#include <dirent.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kes/git.h"
#include "kes/tracking/change_hint.h"
#include "kes/tracking/discovery.h"

namespace kes::tracking {
namespace {

constexpr std::uint32_t watched_events = IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_MOVED_FROM |
                                         IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;
// Events after which the watches may no longer cover every folder that counts.
constexpr std::uint32_t coverage_events = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT;
constexpr std::uint32_t folder_arrivals = IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM;

// Subfolders of a Git folder that a sample depends on (refs and ignore rules);
// objects, logs and hooks never change what a sample reads.
constexpr std::array<std::string_view, 3> git_subfolders = {"info", "refs", "reftable"};

bool is_folder(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

class InotifyHint final : public ChangeHint {
public:
    InotifyHint(int fd, ChangeHintLimits limits) : fd_(fd), limits_(limits) {}
    ~InotifyHint() override { ::close(fd_); }
    InotifyHint(const InotifyHint&) = delete;
    InotifyHint& operator=(const InotifyHint&) = delete;

    bool may_have_changed(const Repository& repository) override {
        read_events();
        auto& watched = repositories_[repository.id];
        if (watched.path != repository.path) {  // approved again at another path
            watched.path = repository.path;
            watched.covered = false;
        }
        if (!watched.covered) {
            release(watched, repository.id);
            watched.changed = true;
            watched.covered = place(watched, repository.id);
            if (!watched.covered) release(watched, repository.id);
        }
        return std::exchange(watched.changed, false);
    }

    void forget(std::string_view repository_id) override {
        auto found = repositories_.find(repository_id);
        if (found == repositories_.end()) return;
        release(found->second, found->first);
        repositories_.erase(found);
    }

private:
    struct Watched {
        std::string path;          // the top-level folder the watches were placed for
        std::vector<int> watches;  // descriptors this repository holds
        bool changed = true;       // an event, or a doubt, since the last answer
        bool covered = false;      // the watches cover every folder a sample reads
    };

    // Takes every pending event off the queue. A read failure other than an
    // empty queue leaves every repository in doubt.
    void read_events() {
        alignas(inotify_event) char buffer[64 * 1024];
        for (;;) {
            ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno != EAGAIN) doubt_everything();
            if (n <= 0) return;
            for (const char* at = buffer; at < buffer + n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                note(event->wd, event->mask);
                at += sizeof(inotify_event) + event->len;
            }
        }
    }

    void note(int wd, std::uint32_t mask) {
        if (mask & IN_Q_OVERFLOW) {
            doubt_everything();  // events were lost, folder arrivals among them perhaps
            return;
        }
        auto owners = owners_.find(wd);
        if (owners == owners_.end()) return;  // a watch released earlier
        const bool coverage_lost = (mask & coverage_events) || ((mask & IN_ISDIR) && (mask & folder_arrivals));
        for (const auto& id : owners->second) {
            auto& watched = repositories_.find(id)->second;
            watched.changed = true;
            if (coverage_lost) watched.covered = false;
        }
    }

    void doubt_everything() {
        for (auto& [id, watched] : repositories_) {
            watched.changed = true;
            watched.covered = false;
        }
    }

    // Watches the working tree, then the Git folders; false when any folder
    // that counts could not be watched (limits, permissions, a vanished folder).
    bool place(Watched& watched, const std::string& id) {
        std::size_t budget = limits_.folders;
        if (!watch_tree(watched, id, watched.path, true, budget)) return false;
        auto git_folders = this_git_folders(watched.path);
        if (git_folders.empty()) return false;
        for (const auto& git_folder : git_folders) {
            if (budget == 0 || !add_watch(watched, id, git_folder)) return false;
            --budget;
            for (auto name : git_subfolders) {
                std::string sub = git_folder + "/" + std::string(name);
                if (is_folder(sub) && !watch_tree(watched, id, sub, false, budget)) return false;
            }
        }
        return true;
    }

    // The repository's Git folder and, for a linked worktree, the common one it
    // shares refs and ignore rules with; empty when Git cannot tell.
    static std::vector<std::string> this_git_folders(const std::string& top) {
        auto output = git(top, {"rev-parse", "--path-format=absolute", "--git-dir", "--git-common-dir"});
        if (!output) return {};
        std::vector<std::string> folders;
        std::string_view rest = *output;
        while (!rest.empty()) {
            std::size_t end = rest.find('\n');
            if (end == std::string_view::npos) return {};
            folders.emplace_back(rest.substr(0, end));
            rest.remove_prefix(end + 1);
        }
        if (folders.size() != 2 || folders[0].empty() || folders[1].empty()) return {};
        if (folders[0] == folders[1]) folders.pop_back();
        return folders;
    }

    // Watches `top` and every folder below it, not following links; with
    // `skip_ignored`, folders the path filter excludes by name are left out.
    bool watch_tree(Watched& watched, const std::string& id, const std::string& top, bool skip_ignored,
                    std::size_t& budget) {
        std::vector<std::string> pending{top};
        while (!pending.empty()) {
            std::string folder = std::move(pending.back());
            pending.pop_back();
            if (budget == 0) return false;
            --budget;
            // Watched before it is listed, so a folder created meanwhile shows as an event.
            if (!add_watch(watched, id, folder)) return false;
            DIR* dir = ::opendir(folder.c_str());
            if (dir == nullptr) return false;
            while (const dirent* entry = ::readdir(dir)) {
                std::string_view name(entry->d_name);
                if (name == "." || name == "..") continue;
                if (entry->d_type != DT_DIR && entry->d_type != DT_UNKNOWN) continue;
                if (skip_ignored && ignored_folder(name)) continue;
                std::string child = folder;
                if (child.back() != '/') child += '/';
                child += name;
                if (entry->d_type == DT_UNKNOWN && !is_folder(child)) continue;
                pending.push_back(std::move(child));
            }
            ::closedir(dir);
        }
        return true;
    }

    bool add_watch(Watched& watched, const std::string& id, const std::string& folder) {
        int wd = ::inotify_add_watch(fd_, folder.c_str(), watched_events | IN_ONLYDIR | IN_DONT_FOLLOW);
        if (wd < 0) return false;
        auto& ids = owners_[wd];
        // Nested repositories and a shared Git folder reach one folder twice.
        if (std::find(ids.begin(), ids.end(), id) == ids.end()) {
            ids.push_back(id);
            watched.watches.push_back(wd);
        }
        return true;
    }

    // Drops this repository's watches; one still used by another repository stays.
    void release(Watched& watched, std::string_view id) {
        for (int wd : watched.watches) {
            auto owners = owners_.find(wd);
            if (owners == owners_.end()) continue;
            std::erase(owners->second, id);
            if (owners->second.empty()) {
                ::inotify_rm_watch(fd_, wd);
                owners_.erase(owners);
            }
        }
        watched.watches.clear();
    }

    int fd_;
    ChangeHintLimits limits_;
    std::map<std::string, Watched, std::less<>> repositories_;  // by repository id
    std::unordered_map<int, std::vector<std::string>> owners_;   // watch descriptor → repository ids
};

}  // namespace

std::unique_ptr<ChangeHint> platform_change_hint(ChangeHintLimits limits) {
    int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) return std::make_unique<AlwaysChanged>();  // no instance left: sample as without a hint
    return std::make_unique<InotifyHint>(fd, limits);
}

}  // namespace kes::tracking
