// Fuzzes the parsing of Git's log output and the JSON form of the result.
// The first byte chooses the options; the rest is the log text.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <nlohmann/json.hpp>

#include "kes/git_context.h"
#include "kes/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const bool subjects = (data[0] & 1) != 0;
    const bool branches = (data[0] & 2) != 0;
    std::string_view log(reinterpret_cast<const char*>(data + 1), size - 1);
    // The head is taken from the log's start, so the branch rule is exercised too.
    std::string_view head = log.substr(0, log.find('\x1f'));
    std::optional<std::string> branch;
    if (branches) branch = "main";

    auto commits = kes::parse_commit_log(log, subjects, branch, head);
    for (const auto& commit : commits) {
        if (commit.ref.find_first_of("\n\x1f") != std::string::npos) std::abort();
        if (commit.occurred_at.find_first_of("\n\x1f") != std::string::npos) std::abort();
        if (commit.subject && !subjects) std::abort();
        if (commit.branch && !branches) std::abort();
    }
    // The runner hands over valid UTF-8 only; such input must always serialise.
    if (kes::is_valid_utf8(log)) {
        for (const auto& commit : commits) {
            if (commit.subject && kes::scalar_count(*commit.subject) > 250) std::abort();
        }
        auto text = kes::to_json(kes::GitContext{"host/owner/name", std::move(commits)}).dump();
        if (text.empty()) std::abort();
    }
    return 0;
}
