#pragma once
// The one failure type of the server's layers. Every failed reply is rendered
// from it by `render_error` as {"error":{"code","message","requestId"}}.

#include <expected>
#include <string>

#include <nlohmann/json.hpp>

namespace kes::server {

struct ApiError {
    int status = 500;
    std::string code;
    std::string message;  // a plain sentence the user can act on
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

[[nodiscard]] std::string render_error(const ApiError& error, const std::string& request_id);

}  // namespace kes::server
