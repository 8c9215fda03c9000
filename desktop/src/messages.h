#pragma once
// Messages that several commands share. They are part of the interface with the
// user interface and are reproduced exactly, punctuation included.

namespace kes::desktop::messages {

// Answered when a lock was poisoned by an earlier fatal error.
inline constexpr const char* activity_unavailable = "Activity state unavailable";
inline constexpr const char* repository_unavailable = "Repository state unavailable";

// Answered when a command's blocking worker ended without a result.
inline constexpr const char* native_request_task_failed = "Native request task failed";
inline constexpr const char* git_task_failed = "Git task failed";
inline constexpr const char* discovery_failed = "Discovery failed";
inline constexpr const char* sign_in_task_failed = "Sign-in task failed";
inline constexpr const char* sign_out_task_failed = "Sign-out task failed";
inline constexpr const char* export_failed = "Export failed";

// Answered when a command body itself ended abnormally (a fault, not a message).
inline constexpr const char* command_failed = "Native command failed";

inline constexpr const char* selection_cancelled = "Selection cancelled";
inline constexpr const char* open_workspace_to_view =
    "Open your authenticated workspace before viewing local activity.";
inline constexpr const char* open_workspace_first = "Open your authenticated workspace first";
inline constexpr const char* workspace_changed_during_selection = "Workspace changed during selection";
inline constexpr const char* repository_outside_workspace = "Repository is outside the active workspace";
inline constexpr const char* session_outside_workspace = "Session is outside the active workspace";
inline constexpr const char* storage_needs_repair = "Local activity storage needs repair before tracking";
inline constexpr const char* workspace_has_no_identity = "Workspace response has no identity";

}  // namespace kes::desktop::messages
