// Fuzzes remote sanitising: any input gives one of its messages or an identity
// that keeps every promise of the identity form.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "kes/remote.h"

namespace {

bool is_known_message(const std::string& message) {
    return message == "Invalid repository remote" || message == "Remote has no host" ||
           message == "Use a hosted repository remote; local paths are never uploaded." ||
           message == "Remote is not a safe hosted repository identity.";
}

bool is_safe_identity(std::string_view identity) {
    if (identity.empty() || identity.size() > 250 || identity.find("..") != std::string_view::npos) return false;
    auto slash = identity.find('/');
    // A host before the first "/", and at least one more "/" in the path.
    if (slash == 0 || slash == std::string_view::npos) return false;
    if (identity.find('/', slash + 1) == std::string_view::npos) return false;
    for (char c : identity) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                  c == '_' || c == '-' || c == '/';
        if (!ok) return false;
    }
    return !identity.ends_with(".git");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view remote(reinterpret_cast<const char*>(data), size);
    auto result = kes::sanitize_remote(remote);
    if (result ? !is_safe_identity(*result) : !is_known_message(result.error())) std::abort();
    // An identity written scp-style (host:owner/name) gives itself back; paths
    // that start or end with "/" are left out, as the second pass would read
    // "host://…" as a URL or clean "a/b/.git" further.
    auto slash = result ? result->find('/') : std::string::npos;
    if (result && !result->ends_with('/') && result->at(slash + 1) != '/') {
        std::string scp = *result;
        scp[slash] = ':';
        auto again = kes::sanitize_remote(scp);
        if (!again || *again != *result) std::abort();
    }
    return 0;
}
