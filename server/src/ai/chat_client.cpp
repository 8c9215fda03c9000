/*
 * Sends one chat request with libcurl and picks the answer text out of the JSON reply. The
 * configured URL is parsed by curl itself and checked before anything is sent; then the request is
 * built, a blocking transfer runs, and the reply gathers in memory up to a fixed size. A stage
 * that fails ends the call with an error result, so later stages can rely on the earlier ones. The
 * handle, header list and buffers are locals of the call.
 */
#include "ai/chat_client.h"

#include <curl/curl.h>

#include <memory>

#include <nlohmann/json.hpp>

#include "app/options.h"

namespace kes::server::ai {
namespace {

constexpr std::size_t kMaxReply = 1 << 20;  // a reply this long is not a description

struct Url {
    std::string scheme;
    std::string host;
};

// With flags 0 curl does not guess a scheme, so "host/v1" is refused rather than read as http.
std::optional<Url> parse_url(const std::string& url) {
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), curl_url_cleanup);
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return std::nullopt;
    const auto part = [&](CURLUPart which) -> std::optional<std::string> {
        char* text = nullptr;
        // curl allocates the text, so it is copied into a string before curl_free.
        if (curl_url_get(parsed.get(), which, &text, 0) != CURLUE_OK) return std::nullopt;
        std::string value(text);
        curl_free(text);
        return value;
    };
    auto scheme = part(CURLUPART_SCHEME);
    auto host = part(CURLUPART_HOST);
    if (!scheme || !host) return std::nullopt;
    // curl keeps the brackets of an IPv6 literal.
    if (host->size() > 2 && host->front() == '[' && host->back() == ']') *host = host->substr(1, host->size() - 2);
    return Url{*scheme, *host};
}

// curl takes any return other than the byte count it offered as a write error. With 1,048,000
// bytes held, a chunk of 600 would pass the limit of 1,048,576, so 0 is returned and complete
// reports the provider as not reached.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* user) {
    auto* body = static_cast<std::string*>(user);
    const auto n = size * count;
    if (body->size() + n > kMaxReply) return 0;  // stops the transfer
    body->append(data, n);
    return n;
}

}  // namespace

kes::Result<void> check_provider_url(const std::string& url) {
    const auto parsed = parse_url(url);
    if (!parsed) return kes::fail("The AI provider URL is not a valid URL.");
    if (parsed->scheme == "https") return {};
    if (parsed->scheme == "http" && is_loopback_host(parsed->host)) return {};
    return kes::fail("The AI provider URL must use https:// (plain http:// only on a loopback address).");
}

kes::Result<std::string> complete(const AiSettings& settings, const std::string& system, const std::string& user) {
    if (auto ok = check_provider_url(settings.url); !ok) return kes::fail(ok.error());
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) return kes::fail("The AI provider could not be reached.");
    auto endpoint = settings.url;
    while (endpoint.ends_with('/')) endpoint.pop_back();
    endpoint += "/chat/completions";
    const nlohmann::json request = {
        {"model", settings.model},
        {"messages", {{{"role", "system"}, {"content", system}}, {{"role", "user"}, {"content", user}}}},
        {"temperature", 0.2},
    };
    // The default error handler throws on invalid UTF-8; this one puts a replacement character in
    // its place.
    const auto payload = request.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(nullptr, curl_slist_free_all);
    const auto add_header = [&](const std::string& line) {
        // Appending returns the list's head, so ownership is released to curl and taken back with
        // the result. The first call passes null, which starts a new list.
        headers.reset(curl_slist_append(headers.release(), line.c_str()));
    };
    add_header("Content-Type: application/json");
    add_header("Accept: application/json");
    if (!settings.api_key.empty()) add_header("Authorization: Bearer " + settings.api_key);

    std::string body;
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, endpoint.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect's target would not have been through check_provider_url. A 3xx reply therefore
    // ends below as a refused request.
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    // curl keeps a pointer to the payload and does not copy it, so the string must live until the
    // transfer ends. The same holds for the header list.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, payload.c_str());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(payload.size()));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, settings.timeout_seconds);
    // Keeps curl from using signals for timeouts, which do not suit a process with many threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_USERAGENT, "kestrum-server");
    const auto result = curl_easy_perform(c);
    if (result == CURLE_OPERATION_TIMEDOUT) return kes::fail("The AI provider did not answer in time.");
    if (result != CURLE_OK) return kes::fail("The AI provider could not be reached.");
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status > 299) {
        return kes::fail("The AI provider refused the request (HTTP " + std::to_string(status) + ").");
    }
    // Parsing without exceptions gives a discarded value for bad JSON, tested first below.
    const auto reply = nlohmann::json::parse(body, nullptr, false);
    // The order of the tests matters: each makes the next lookup valid, since [] on a const JSON
    // object must not be given a missing key.
    if (reply.is_discarded() || !reply.is_object() || !reply.contains("choices") || !reply["choices"].is_array() ||
        reply["choices"].empty()) {
        return kes::fail("The AI provider's answer was not understood.");
    }
    const auto& choice = reply["choices"][0];
    if (!choice.is_object() || !choice.contains("message") || !choice["message"].is_object() ||
        !choice["message"].contains("content") || !choice["message"]["content"].is_string()) {
        return kes::fail("The AI provider's answer was not understood.");
    }
    return choice["message"]["content"].get<std::string>();
}

}  // namespace kes::server::ai
