#pragma once
// The vocabulary the server's layers share above storage: JSON values, who is
// calling (a Principal with its Scopes), and the one failure value (ApiError in
// an Outcome). Services include this and never an http/ header.

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "util/time.h"

namespace kes::server {

using Json = nlohmann::json;

// Permissions a device token may hold. Browser sessions hold all of them.
enum class Scope { Read, Write, Timers, Context, Financial, Settings };

struct Principal {
    std::string user_id;
    std::string user_name;
    std::string email;
    std::optional<std::string> workspace_id;
    std::string credential_id;
    bool via_cookie = false;
    std::vector<Scope> scopes;
    Seconds signed_in_at = 0;  // when the credential was made: the sign-in behind it
};


// Why a request was refused or failed: the reply's status and the error
// envelope's code and message (a plain sentence the user can act on).
struct ApiError {
    int status = 500;
    std::string code;
    std::string message;
};

template <class T>
using Outcome = std::expected<T, ApiError>;

[[nodiscard]] inline std::unexpected<ApiError> api_error(int status, std::string code, std::string message) {
    return std::unexpected(ApiError{status, std::move(code), std::move(message)});
}
[[nodiscard]] inline std::unexpected<ApiError> invalid(std::string message) {
    return api_error(400, "INVALID_REQUEST", std::move(message));
}
[[nodiscard]] inline std::unexpected<ApiError> not_found(std::string message) {
    return api_error(404, "NOT_FOUND", std::move(message));
}
// An expected clash with the stored state (a duplicate, a wrong state).
[[nodiscard]] inline std::unexpected<ApiError> conflict(std::string message) {
    return api_error(409, "CONFLICT", std::move(message));
}
[[nodiscard]] inline std::unexpected<ApiError> changed_elsewhere(std::string what) {
    return api_error(409, "VERSION_CONFLICT",
                     "This " + what + " changed since you opened it. Refresh to see the latest version.");
}
[[nodiscard]] inline std::unexpected<ApiError> unprocessable(std::string code, std::string message) {
    return api_error(422, std::move(code), std::move(message));
}

// Financial approvals and bucket adjustments need a sign-in this recent.
inline constexpr Seconds kRecentSignIn = 15 * 60;

// Refused (403 "REAUTHENTICATION_REQUIRED") unless the caller signed in within the last 15 minutes.
[[nodiscard]] inline Outcome<void> require_recent_sign_in(const Principal& p, Seconds now) {
    if (now - p.signed_in_at <= kRecentSignIn) return {};
    return api_error(403, "REAUTHENTICATION_REQUIRED",
                     "For your security, sign in again: approving money movements needs a sign-in within the last "
                     "15 minutes.");
}

}  // namespace kes::server
