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
    // Objects and arrays count together: with 512 containers open the text still passes, and the
    // 513th makes this return false, which ends the parse at once.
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
    // Returning false makes sax_parse report a syntax error as a plain false instead of an
    // exception.
    bool parse_error(std::size_t, const std::string&, const json::exception&) { return false; }

private:
    // Containers open at the current point of the text. The parser reports an end only for a
    // container it has started, so the unsigned count cannot drop below zero.
    std::size_t depth_ = 0;
};

// True when the whole text is one JSON value within the nesting limit. Text left over after the
// value counts as a syntax error, because sax_parse is strict by default.
bool is_acceptable_json(std::string_view text) {
    ReplyCheck check;
    return nlohmann::json::sax_parse(text, &check);
}

constexpr std::string_view invalid_response = "The server returned an invalid response.";

constexpr std::string_view unreachable_message =
    "Unable to reach your workspace. Input is preserved. Reconnect before retrying.";

// Leaves the cause at its default, unlike unreachable(), which fills it in.
std::unexpected<RequestFailure> failure(std::string message) { return std::unexpected(RequestFailure{std::move(message), {}}); }

bool is_success(const HttpResponse& response) { return response.status >= 200 && response.status <= 299; }

std::unexpected<RequestFailure> unreachable(Unreachable cause) {
    return std::unexpected(RequestFailure{std::string(unreachable_message), cause});
}

}  // namespace

// Carries the response whatever its status, so each caller of exchange() decides what a status
// outside 200 to 299 means.
struct Client::Answer {
    HttpResponse response;
};

// The one route to the transport for the requests in these methods. Path and method are checked
// before the token is read, so a refused request touches neither the keychain nor the network.
// Failure here means that no complete answer arrived; a 404 or 500 is returned as an Answer.
std::expected<Client::Answer, RequestFailure> Client::exchange(std::string_view method, std::string_view path,
                                                               const nlohmann::json* body,
                                                               std::optional<std::string_view> key) const {
    if (!is_allowed_api_path(path)) return failure("Invalid API path.");
    if (!is_allowed_method(method)) return failure("Unsupported method");
    auto url = resolve_api_path(api_url_, path);
    if (!url) return failure(std::move(url.error()));

    HttpRequest request{.method = method, .url = url->href(), .headers = {}, .json_body = std::nullopt};
    request.headers.push_back({"Origin", app_origin_});
    // The token is looked up again for each request, so a saved or removed one takes effect on the
    // next call. Without a token the request still goes out, just with no Authorization header.
    if (auto token = this->token()) request.headers.push_back({"Authorization", "Bearer " + *token});
    // An indent of -1 gives compact output. The replace handler turns invalid UTF-8 into U+FFFD,
    // where the default handler would make dump() throw.
    if (body) request.json_body = body->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    if (key) request.headers.push_back({"Idempotency-Key", std::string(*key)});

    auto response = http_->send(request);
    if (!response) {
        // An interrupted or oversized reply proves that the server was reached, so those two get
        // their own message and no Unreachable cause. The other failures share one message and
        // differ by cause.
        switch (response.error()) {
            case HttpFailure::interrupted: return failure("The server response was interrupted.");
            case HttpFailure::too_large: return failure("The server response is too large.");
            case HttpFailure::refused: return unreachable(Unreachable::refused);
            case HttpFailure::name_not_found: return unreachable(Unreachable::name_not_found);
            case HttpFailure::untrusted_certificate: return unreachable(Unreachable::untrusted_certificate);
            case HttpFailure::timed_out: return unreachable(Unreachable::timed_out);
            // Leaves the switch for the return below it, which also catches a value that has no
            // case of its own.
            case HttpFailure::no_answer: break;
        }
        return unreachable(Unreachable::other);
    }
    return Answer{*std::move(response)};
}

// Decodes the body before looking at the status, because the text of a refusal becomes the failure
// message: a 409 whose body reads "Already paid" fails with those words.
std::expected<std::string, RequestFailure> Client::send_text(std::string_view method, std::string_view path,
                                                             const nlohmann::json* body,
                                                             std::optional<std::string_view> key) const {
    auto answer = exchange(method, path, body, key);
    if (!answer) return std::unexpected(std::move(answer.error()));
    const auto& response = answer->response;
    std::string text = decode_response_text(response.body, response.content_type);
    if (!is_success(response)) return failure(std::move(text));
    return text;
}

// Goes through exchange(), so the same path policy, Origin and token apply as for text requests. A
// successful body skips text decoding, which could alter binary content, and is moved out as
// received.
Result<Client::Download> Client::download(std::string_view path) const {
    auto answer = exchange("GET", path, nullptr, std::nullopt);
    if (!answer) return fail(std::move(answer.error().message));
    auto& response = answer->response;
    // A refusal is the server's text, as for every other request.
    if (!is_success(response)) return fail(decode_response_text(response.body, response.content_type));
    return Download{std::move(response.content_type), std::move(response.content_disposition),
                    std::move(response.body)};
}

// Same as send_text(), but keeps only the message of a failure; callers that need the Unreachable
// cause use attempt().
Result<std::string> Client::request_text(std::string_view method, std::string_view path,
                                         const nlohmann::json* body, std::optional<std::string_view> key) const {
    auto text = send_text(method, path, body, key);
    if (!text) return fail(std::move(text.error().message));
    return *std::move(text);
}

// Hands on the server's own text once it has passed the JSON check, so numbers and key order stay
// as the server wrote them.
Result<std::string> Client::request_json(std::string_view method, std::string_view path,
                                         const nlohmann::ordered_json* body,
                                         std::optional<std::string_view> key) const {
    // Converted in memory, not through text; the server keys retries by the body's bytes.
    std::optional<nlohmann::json> sorted;
    // nlohmann::json sorts object keys, so {"b":1,"a":2} is sent as {"a":2,"b":1}, and two bodies
    // that differ only in key order produce the same bytes. The copy has to live until
    // request_text() returns, as only a pointer to it is passed.
    if (body) sorted.emplace(*body);
    auto text = request_text(method, path, sorted ? &*sorted : nullptr, key);
    if (text && !is_acceptable_json(*text)) return fail(std::string(invalid_response));
    return text;
}

// Like request(), but a failure keeps its Unreachable cause.
std::expected<nlohmann::json, RequestFailure> Client::attempt(std::string_view method, std::string_view path,
                                                              const nlohmann::json* body,
                                                              std::optional<std::string_view> key) const {
    auto text = send_text(method, path, body, key);
    if (!text) return std::unexpected(std::move(text.error()));
    // Runs ahead of the real parse, so a document nested beyond the limit is never built.
    if (!is_acceptable_json(*text)) return failure(std::string(invalid_response));
    // With exceptions off, a syntax error yields a discarded value, which the next line turns into
    // a failure.
    auto value = nlohmann::json::parse(*text, nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) return failure(std::string(invalid_response));
    return value;
}

Result<nlohmann::json> Client::request(std::string_view method, std::string_view path,
                                       const nlohmann::json* body, std::optional<std::string_view> key) const {
    auto value = attempt(method, path, body, key);
    if (!value) return fail(std::move(value.error().message));
    return *std::move(value);
}

}  // namespace kes
