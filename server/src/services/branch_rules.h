#pragma once
// Which branch rule assigns a branch. Pure; thread-safe.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "domain/development.h"

namespace kes::server {

// Glob match: "*" any run of characters (slashes included), "?" one character.
[[nodiscard]] bool glob_match(std::string_view pattern, std::string_view text);

struct RuleChoice {
    enum class Kind { Exact, Wildcard, Ambiguous, None } kind = Kind::None;
    const BranchRule* rule = nullptr;
};

// An exact pattern wins over wildcards; one matching wildcard assigns; several leave it open.
[[nodiscard]] RuleChoice choose_rule(const std::vector<BranchRule>& rules, std::string_view branch);

// Letters, digits, "_", ".", "/", "*", "?" and "-" only.
[[nodiscard]] bool is_rule_pattern(std::string_view pattern);

}  // namespace kes::server
