#pragma once
// The tracker's fixed words: stored enumeration values, evidence texts,
// finishing reasons and limits. Stored and shown exactly as written here.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kes::tracking {

namespace state {
inline constexpr std::string_view active = "active";
inline constexpr std::string_view paused = "paused";
inline constexpr std::string_view completed = "completed";
}  // namespace state

namespace mode {
inline constexpr std::string_view manual = "manual";
inline constexpr std::string_view assisted = "assisted";
inline constexpr std::string_view automatic = "automatic";
}  // namespace mode

// Evidence kinds, each with its fixed detail text where it has one.
namespace kind {
inline constexpr std::string_view started = "started";
inline constexpr std::string_view file_activity = "file_activity";
inline constexpr std::string_view branch_changed = "branch_changed";
inline constexpr std::string_view commit_detected = "commit_detected";
inline constexpr std::string_view simultaneous = "simultaneous";
inline constexpr std::string_view idle = "idle";
inline constexpr std::string_view completed = "completed";
inline constexpr std::string_view interrupted = "interrupted";
}  // namespace kind

namespace detail {
inline constexpr std::string_view started = "Metadata activity detected";
inline constexpr std::string_view file_activity = "File metadata changed; contents were not read.";
inline constexpr std::string_view branch_changed = "Branch transition detected; check mapping.";
inline constexpr std::string_view simultaneous = "Multiple repositories changed; enter duration manually.";
inline constexpr std::string_view idle = "No recent file activity; idle time excluded.";
inline constexpr std::string_view interrupted = "Application restarted; offline gap excluded.";
}  // namespace detail

// Reasons given to `Tracker::finish`, recorded as the "completed" evidence's detail.
namespace reason {
inline constexpr std::string_view finished_for_review = "Finished for review";
inline constexpr std::string_view configuration_changed = "Tracking configuration changed";
inline constexpr std::string_view workspace_changed = "Workspace changed";
inline constexpr std::string_view signed_out = "Signed out";
inline constexpr std::string_view observation_gap = "Sleep or observation gap; gap excluded.";
inline constexpr std::string_view sample_failed = "Observation interrupted; duration needs review.";
inline constexpr std::string_view idle = "Idle threshold reached; idle time excluded.";
inline constexpr std::string_view branch_changed = "Branch changed; prior session ended.";
inline constexpr std::string_view activity_gap = "Activity gap; no time inferred across gap.";
inline constexpr std::string_view other_repository = "Repository changed; verify context.";
}  // namespace reason

namespace limit {
inline constexpr std::size_t evidence_cap = 498;
inline constexpr std::size_t evidence_to_continue = 490;
inline constexpr std::uint64_t observation_gap_seconds = 90;
inline constexpr std::uint64_t longest_session_seconds = 86'400;
inline constexpr std::size_t repositories = 200;
inline constexpr std::size_t text_chars = 120;  // name, branch, default branch
inline constexpr std::size_t head_chars = 64;
inline constexpr std::size_t sampled_files = 20'000;
}  // namespace limit

}  // namespace kes::tracking
