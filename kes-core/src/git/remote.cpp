/*
 * Reduces a Git remote to an identity of the form host/path. sanitize_remote chooses the URL or
 * the scp-style splitter by looking for "://", cleans the path, and then checks the joined text as
 * a whole. Only the host and path are carried over from a URL, so its other parts stay out of the
 * identity.
 */
#include "kes/remote.h"

#include <algorithm>

#include "kes/text.h"
#include "kes/url.h"

namespace kes {
namespace {

constexpr std::size_t max_identity_bytes = 250;
constexpr const char* local_path = "Use a hosted repository remote; local paths are never uploaded.";

bool is_identity_character(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-' || c == '/';
}

// Slashes go first, as they would hide the ending: "team/app.git/" becomes "team/app". The result
// points into the argument, which must outlive it.
std::string_view clean_path(std::string_view path) {
    while (path.ends_with('/')) path.remove_suffix(1);
    while (path.ends_with(".git")) path.remove_suffix(4);
    return path;
}

struct HostAndPath {
    std::string host;
    std::string path;
};

Result<HostAndPath> split_url(std::string_view remote) {
    auto url = Url::parse(remote);
    if (!url) return fail("Invalid repository remote");
    // An empty host (file:///x) is no host either: there is nothing to identify.
    if (!url->has_host() || url->hostname().empty()) return fail("Remote has no host");
    auto path = url->pathname();
    // A path that is empty or all slashes gives npos, which the minimum cuts to the path's size;
    // removing more than that is undefined.
    path.remove_prefix(std::min(path.find_first_not_of('/'), path.size()));
    return HostAndPath{std::string(url->hostname()), std::string(path)};
}

// Reads "git@host:team/app.git" as host "host" and path "team/app.git". Text without a colon is
// taken as a local path.
Result<HostAndPath> split_scp_address(std::string_view remote) {
    auto colon = remote.find(':');
    if (colon == std::string_view::npos) return fail(local_path);
    auto host = remote.substr(0, colon);
    // Git itself reads a "/" before the first ":" as a local path ("/srv/a:b/c").
    if (host.find('/') != std::string_view::npos)
        return fail(local_path);
    // Drops the user name, up to the last '@'.
    if (auto at = host.rfind('@'); at != std::string_view::npos) host.remove_prefix(at + 1);
    return HostAndPath{std::string(host), std::string(remote.substr(colon + 1))};
}

}  // namespace

Result<std::string> sanitize_remote(std::string_view remote) {
    remote = trim_white_space(remote);
    auto parts = remote.find("://") != std::string_view::npos ? split_url(remote) : split_scp_address(remote);
    if (!parts) return fail(parts.error());

    auto path = clean_path(parts->path);
    std::string identity = parts->host + "/" + std::string(path);
    // The path itself needs a '/', so "host/app" is refused and "host/team/app" accepted. The size
    // limit and the character test cover host and path together, and a ':' or '@' left in either
    // part fails.
    bool safe = !parts->host.empty() && path.find('/') != std::string_view::npos &&
                identity.find("..") == std::string::npos && identity.size() <= max_identity_bytes &&
                std::all_of(identity.begin(), identity.end(), is_identity_character);
    if (!safe) return fail("Remote is not a safe hosted repository identity.");
    return identity;
}

}  // namespace kes
