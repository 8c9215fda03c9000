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
constexpr std::size_t max_json_nesting = 512;

// Reads a reply as JSON events without building a document: syntax and nesting
// are all a caller that hands the text on needs checked.
class ReplyCheck {
public:
    using json = nlohmann::json;

    bool null() { return true; }
    bool boolean(bool) { return true; }
    bool number_integer(json::number_integer_t) { return true; }
    bool number_unsigned(json::number_unsigned_t) { return true; }
    bool number_float(json::number_float_t, const json::string_t&) { return true; }
    bool string(json::string_t&) { return true; }
    bool binary(json::binary_t&) { return true; }
    bool key(json::string_t&) { return true; }
    bool start_object(std::size_t) { return ++depth_ <= max_json_nesting; }
    bool start_array(std::size_t) { return ++depth_ <= max_json_nesting; }
    bool end_object() {
        --depth_;
        return true;
    }
    bool end_array() {
        --depth_;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const json::exception&) { return false; }

private:
    std::size_t depth_ = 0;
};

bool is_acceptable_json(std::string_view text) {
    ReplyCheck check;
    return nlohmann::json::sax_parse(text, &check);
}

constexpr std::string_view invalid_response = "The server returned an invalid response.";

}  // namespace

Result<std::string> Client::request_text(std::string_view method, std::string_view path,
                                         const nlohmann::json* body, std::optional<std::string_view> key) const {
    if (!is_allowed_api_path(path)) return fail("Invalid API path.");
    if (!is_allowed_method(method)) return fail("Unsupported method");
    auto url = resolve_api_path(api_url_, path);
    if (!url) return std::unexpected(std::move(url.error()));

    HttpRequest request{.method = method, .url = url->href(), .headers = {}, .json_body = std::nullopt};
    request.headers.push_back({"Origin", app_origin_});
    if (auto token = this->token()) request.headers.push_back({"Authorization", "Bearer " + *token});
    if (body) request.json_body = body->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    if (key) request.headers.push_back({"Idempotency-Key", std::string(*key)});

    auto response = http_->send(request);
    if (!response) {
        switch (response.error()) {
            case HttpFailure::interrupted: return fail("The server response was interrupted.");
            case HttpFailure::too_large: return fail("The server response is too large.");
            case HttpFailure::no_answer: break;
        }
        return fail("Unable to reach your workspace. Input is preserved. Reconnect before retrying.");
    }
    std::string text = decode_response_text(response->body, response->content_type);
    if (response->status < 200 || response->status > 299) return fail(std::move(text));
    return text;
}

Result<std::string> Client::request_json(std::string_view method, std::string_view path,
                                         const nlohmann::json* body, std::optional<std::string_view> key) const {
    auto text = request_text(method, path, body, key);
    if (text && !is_acceptable_json(*text)) return fail(std::string(invalid_response));
    return text;
}

Result<nlohmann::json> Client::request(std::string_view method, std::string_view path,
                                       const nlohmann::json* body, std::optional<std::string_view> key) const {
    auto text = request_json(method, path, body, key);
    if (!text) return std::unexpected(std::move(text.error()));
    auto value = nlohmann::json::parse(*text, nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) return fail(std::string(invalid_response));
    return value;
}

}  // namespace kes
