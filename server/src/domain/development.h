#pragma once
// Development sessions as the desktop sends them and the review changes them:
// their evidence, the branch rules that assign them, and the stored words of
// their states.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "util/time.h"
#include "util/vocabulary.h"

namespace kes::server {

enum class SessionStatus { Suggested, Approved, Discarded };
inline constexpr std::array kSessionStatusWords{
    Word{SessionStatus::Suggested, "suggested"},
    Word{SessionStatus::Approved, "approved"},
    Word{SessionStatus::Discarded, "discarded"},
};
constexpr const auto& words_of(SessionStatus) { return kSessionStatusWords; }

enum class EvidenceKind { FileActivity, BranchChanged, CommitDetected, Idle, Interrupted, Simultaneous, Started, Completed };
inline constexpr std::array kEvidenceKindWords{
    Word{EvidenceKind::FileActivity, "file_activity"},
    Word{EvidenceKind::BranchChanged, "branch_changed"},
    Word{EvidenceKind::CommitDetected, "commit_detected"},
    Word{EvidenceKind::Idle, "idle"},
    Word{EvidenceKind::Interrupted, "interrupted"},
    Word{EvidenceKind::Simultaneous, "simultaneous"},
    Word{EvidenceKind::Started, "started"},
    Word{EvidenceKind::Completed, "completed"},
};
constexpr const auto& words_of(EvidenceKind) { return kEvidenceKindWords; }

// One observation behind a session.
struct Evidence {
    Seconds at = 0;
    EvidenceKind kind = EvidenceKind::FileActivity;
    std::string detail;
};

// Sessions on branches matching `pattern` go to the project and task given.
struct BranchRule {
    std::string pattern;
    std::optional<std::string> project_id;
    std::optional<std::string> task_id;
    bool billable = true;
};

// What a review does to one suggested session; each carries only its own fields.
struct EditSession {
    std::optional<Seconds> started_at;
    std::optional<std::int64_t> duration_seconds;
    std::optional<std::string> project_id;
    std::optional<std::string> task_id;
    bool billable = true;
    std::string description;
};
struct DiscardSession {};
struct SplitSession {
    Seconds at = 0;
};
struct MergeSession {
    std::string other_id;
    std::int64_t other_version = 0;
};
struct DeleteSession {};
using SessionChange = std::variant<EditSession, DiscardSession, SplitSession, MergeSession, DeleteSession>;

// The words a request names the changes by, in the order a refusal lists them.
enum class SessionActionKind { Edit, Discard, Split, Merge, Delete };
inline constexpr std::array kSessionActionWords{
    Word{SessionActionKind::Edit, "edit"},   Word{SessionActionKind::Discard, "discard"},
    Word{SessionActionKind::Split, "split"}, Word{SessionActionKind::Merge, "merge"},
    Word{SessionActionKind::Delete, "delete"},
};
constexpr const auto& words_of(SessionActionKind) { return kSessionActionWords; }

}  // namespace kes::server
