/*
 * Sends requests with libcurl and turns the outcome into an ApiReply. Both post() and get() end in
 * send(), which makes a new curl handle for each request. A transport failure gives a reply with
 * `reached` false, while an HTTP error status still counts as reached, and callers rely on that
 * difference.
 */
#include "providers/stripe_api.h"

#include <curl/curl.h>

#include <cctype>
#include <memory>

namespace kes::server::providers {
namespace {

// Works byte by byte, so a multi-byte character becomes several escapes: é in UTF-8 gives %C3%A9.
// The unsigned type keeps isalnum() defined and the hex index within range for bytes above 127.
std::string encode_component(const std::string& text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::size_t append_to(char* data, std::size_t size, std::size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    // Curl treats any other count than the one it passed as a write error and aborts the transfer.
    return size * count;
}

// One request to the provider; `form` set: a POST of that body. Redirects are
// not followed; a request that takes over 25 s has no reply.
ApiReply send(const ProviderSettings& settings, const std::string& path, const std::string* form,
              const std::string& idempotency_key) {
    ApiReply reply;
    const std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) return reply;
    curl_slist* list = nullptr;
    const auto add = [&](const std::string& header) {
        // Append returns null on failure and leaves the old list intact, so the pointer is
        // replaced only on success and the list can still be freed.
        if (auto* more = curl_slist_append(list, header.c_str())) list = more;
    };
    add("Authorization: Bearer " + settings.secret_key);
    if (!idempotency_key.empty()) add("Idempotency-Key: " + idempotency_key);
    if (form) add("Content-Type: application/x-www-form-urlencoded");
    const std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(list, curl_slist_free_all);
    const std::string url = settings.api_base + path;
    std::string body;
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps curl from using signals for timeouts, which matters in a process with several threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 5L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, 25L);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, append_to);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
    if (form) {
        // Curl does not copy this body; the string in post() stays alive until the request ends.
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, form->c_str());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(form->size()));
    }
    // Covers timeouts too, when the request may already have arrived, so the outcome stays open.
    if (curl_easy_perform(c) != CURLE_OK) return reply;
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    reply.reached = true;
    reply.status = static_cast<int>(status);
    // With exceptions off, a body that is not JSON becomes a discarded value, for which
    // is_object() is false.
    reply.body = nlohmann::json::parse(body, nullptr, false);
    return reply;
}

}  // namespace

std::string ApiReply::error_code() const {
    if (!body.is_object()) return {};
    const auto error = body.find("error");
    if (error == body.end() || !error->is_object()) return {};
    // The decline code is preferred because it gives the more specific reason.
    if (const auto code = error->find("decline_code"); code != error->end() && code->is_string()) return *code;
    if (const auto code = error->find("code"); code != error->end() && code->is_string()) return *code;
    return "provider_error";
}

std::string form_encode(const FormFields& fields) {
    std::string out;
    for (const auto& [name, value] : fields) {
        if (!out.empty()) out += '&';
        out += encode_component(name) + '=' + encode_component(value);
    }
    return out;
}

ApiReply StripeApi::post(const std::string& path, const FormFields& fields, const std::string& idempotency_key) const {
    const auto form = form_encode(fields);
    return send(settings_, path, &form, idempotency_key);
}

ApiReply StripeApi::get(const std::string& path) const {
    // A null form makes this a GET, and the empty key leaves out the idempotency header.
    return send(settings_, path, nullptr, "");
}

}  // namespace kes::server::providers
