#include "repository.h"

#include "kes/git.h"
#include "kes/remote.h"

namespace kes::cli {

Result<std::string> repository_identity(const std::filesystem::path& folder) {
    auto remote = git(folder, {"remote", "get-url", "origin"});
    if (!remote) {
        // The runner never reads Git's own error output, so say what was asked.
        if (remote.error() == "Git metadata unavailable or exceeds the safe size limit.") {
            return fail("This folder is not in a Git repository with a remote named \"origin\".");
        }
        return std::unexpected(std::move(remote.error()));
    }
    return sanitize_remote(*remote);
}

}  // namespace kes::cli
