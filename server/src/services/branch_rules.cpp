/*
 * Decides which rule applies to a branch name by comparing it with literal and wildcard patterns,
 * without any stored state.
 */
#include "services/branch_rules.h"
#include "storage/review_store.h"

namespace kes::server {

// On a mismatch, only the latest "*" is retried, taking one more character each time. For "a*b" on
// "acbb", the star first takes nothing, then "c", then "cb", and the last "b" matches.
bool glob_match(std::string_view pattern, std::string_view text) {
    std::size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
            ++p;
            ++t;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = t;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

RuleChoice choose_rule(const std::vector<BranchRule>& rules, std::string_view branch) {
    RuleChoice choice;
    int wildcards = 0;
    for (const auto& rule : rules) {
        const bool wild = rule.pattern.find_first_of("*?") != std::string::npos;
        if (!wild) {
            if (rule.pattern == branch) return {RuleChoice::Kind::Exact, &rule};
            continue;
        }
        if (glob_match(rule.pattern, branch)) {
            ++wildcards;
            choice.rule = &rule;
        }
    }
    if (wildcards == 1) return {RuleChoice::Kind::Wildcard, choice.rule};
    if (wildcards > 1) return {RuleChoice::Kind::Ambiguous, nullptr};
    return {};
}

// An empty pattern is refused, as is any non-ASCII byte.
bool is_rule_pattern(std::string_view pattern) {
    for (char c : pattern) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                        c == '.' || c == '/' || c == '*' || c == '?' || c == '-';
        if (!ok) return false;
    }
    return !pattern.empty();
}

}  // namespace kes::server
