// Requests below the API base, as the user interface sends them through the
// native side: the path and method policy, then origin, token, body and key.

#include "http_transport.h"
#include "kes/api_rules.h"
#include "kes/client.h"
#include "kes/response_text.h"

namespace kes {
namespace {

// Answers nested deeper than this are refused: serialising such a value again
// (as the shell does for the user interface) recurses once per level and
// would exhaust the stack. Real answers nest a handful of levels.
constexpr int max_json_nesting = 512;

bool nests_deeper_than(std::string_view text, int limit) noexcept {
    int depth = 0;
    bool in_string = false;
    bool escaped = false;
    for (char c : text) {
        if (in_string) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

}  // namespace

Result<std::string> Client::request_text(std::string_view method, std::string_view path,
                                         const nlohmann::json* body, std::optional<std::string_view> key) const {
    if (!is_allowed_api_path(path)) return fail("Invalid API path.");
    if (!is_allowed_method(method)) return fail("Unsupported method");
    auto url = Url::parse(path, &api_url_);
    if (!url) return fail("Invalid API path");

    HttpRequest request{.method = method, .url = url->href(), .headers = {}, .json_body = std::nullopt};
    request.headers.push_back({"Origin", app_origin_});
    if (auto token = this->token()) request.headers.push_back({"Authorization", "Bearer " + *token});
    if (body) request.json_body = body->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    if (key) request.headers.push_back({"Idempotency-Key", std::string(*key)});

    auto response = http_->send(request);
    if (!response) {
        if (response.error() == HttpFailure::interrupted) return fail("The server response was interrupted.");
        return fail("Unable to reach your workspace. Input is preserved. Reconnect before retrying.");
    }
    std::string text = decode_response_text(response->body, response->content_type);
    if (response->status < 200 || response->status > 299) return fail(std::move(text));
    return text;
}

Result<nlohmann::json> Client::request(std::string_view method, std::string_view path,
                                       const nlohmann::json* body, std::optional<std::string_view> key) const {
    auto text = request_text(method, path, body, key);
    if (!text) return std::unexpected(std::move(text.error()));
    if (nests_deeper_than(*text, max_json_nesting)) return fail("The server returned an invalid response.");
    auto value = nlohmann::json::parse(*text, nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) return fail("The server returned an invalid response.");
    return value;
}

}  // namespace kes
