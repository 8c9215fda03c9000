/*
 * Turns the output of git log into Commit records and a GitContext into JSON. Each log line is one
 * commit, its fields parted by the byte 0x1F: ref, time and, if asked for, subject. That order
 * must match the format string in git_context.
 */
#include <nlohmann/json.hpp>

#include "kes/git_context.h"
#include "kes/text.h"

namespace kes {
namespace {

constexpr char field_separator = '\x1f';
constexpr std::size_t max_subject_characters = 250;

// The `index`-th field of `line` (0-based), if the line has that many.
std::optional<std::string_view> field(std::string_view line, std::size_t index) {
    // Drops one leading field per pass. With "a", 0x1F, "b", index 1 gives "b" and index 2 gives
    // nothing.
    for (std::size_t i = 0; i < index; ++i) {
        auto separator = line.find(field_separator);
        if (separator == std::string_view::npos) return std::nullopt;
        line.remove_prefix(separator + 1);
    }
    return line.substr(0, line.find(field_separator));
}

}  // namespace

std::vector<Commit> parse_commit_log(std::string_view log, bool subjects, const std::optional<std::string>& branch,
                                     std::string_view head) {
    // Git ends its output with a newline, which would keep `head` from ever equalling a ref.
    head = trim_white_space(head);
    std::vector<Commit> commits;
    while (!log.empty()) {
        auto end = log.find('\n');
        auto line = log.substr(0, end);
        // The last line may lack a newline; npos + 1 would wrap to 0, remove nothing and loop
        // forever.
        log.remove_prefix(end == std::string_view::npos ? log.size() : end + 1);

        auto ref = field(line, 0);
        auto occurred_at = field(line, 1);
        // Field 0 is present in any line, even an empty one, so this one check covers both
        // dereferences below.
        if (!occurred_at) continue;
        Commit commit{std::string(*ref), std::string(*occurred_at), std::nullopt, std::nullopt};
        if (subjects) {
            if (auto subject = field(line, 2)) commit.subject = std::string(first_scalars(*subject, max_subject_characters));
        }
        if (branch && commit.ref == head) commit.branch = *branch;
        commits.push_back(std::move(commit));
    }
    return commits;
}

// The ordered type keeps keys in insertion order. A missing subject or branch is left out, not
// written as null.
nlohmann::ordered_json to_json(const GitContext& context) {
    auto commits = nlohmann::ordered_json::array();
    for (const auto& commit : context.commits) {
        nlohmann::ordered_json item{{"ref", commit.ref}, {"occurredAt", commit.occurred_at}};
        if (commit.subject) item["subject"] = *commit.subject;
        if (commit.branch) item["branch"] = *commit.branch;
        commits.push_back(std::move(item));
    }
    return nlohmann::ordered_json{{"identity", context.identity}, {"commits", std::move(commits)}};
}

}  // namespace kes
