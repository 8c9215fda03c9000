/*
 * Sends one HTTP request per call to the configured API and folds what comes back into an
 * ApiReply. Both StripeApi methods build a fresh client from the settings, and post also encodes
 * its fields as a form body. The result then goes through reply_of, so callers read a lost
 * connection or an unparsable body from the reply's fields. The settings are held by reference and
 * must outlive the StripeApi.
 */
#include "providers/stripe_api.h"

#include <httplib.h>

#include <cctype>

namespace kes::server::providers {
namespace {

std::string encode_component(const std::string& text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    // The unsigned type keeps the bytes of UTF-8 text non-negative, as isalnum and the table index
    // need: "é" becomes "%C3%A9".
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

httplib::Client client_for(const ProviderSettings& settings) {
    httplib::Client client(settings.api_base);
    client.set_connection_timeout(5, 0);
    client.set_read_timeout(20, 0);
    // A redirect comes back as it is, and ok() counts its 3xx status as a failure.
    client.set_follow_location(false);
    client.set_bearer_token_auth(settings.secret_key);
    return client;
}

ApiReply reply_of(const httplib::Result& result) {
    ApiReply reply;
    if (!result) return reply;
    reply.reached = true;
    reply.status = result->status;
    // The false turns a parse failure into a discarded value instead of an exception; is_object()
    // is then false, so the body reads as having no fields.
    reply.body = nlohmann::json::parse(result->body, nullptr, false);
    return reply;
}

}  // namespace

std::string ApiReply::error_code() const {
    if (!body.is_object()) return {};
    const auto error = body.find("error");
    if (error == body.end() || !error->is_object()) return {};
    // The decline code goes first because it is the more specific one: code "card_declined" with
    // decline_code "insufficient_funds" gives "insufficient_funds".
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
    auto client = client_for(settings_);
    httplib::Headers headers{{"Idempotency-Key", idempotency_key}};
    return reply_of(client.Post(path, headers, form_encode(fields), "application/x-www-form-urlencoded"));
}

ApiReply StripeApi::get(const std::string& path) const {
    auto client = client_for(settings_);
    return reply_of(client.Get(path));
}

}  // namespace kes::server::providers
