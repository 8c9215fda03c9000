// Connecting a device, the demo sign-in and the server side of signing out.

#include "http_transport.h"
#include "kes/client.h"
#include "kes/device_token.h"

namespace kes {

Result<void> Client::connect(std::string_view token) const {
    if (!has_device_token_form(token)) return fail("Paste a desktop connection token from your signed-in workspace.");

    // The candidate token alone decides: no Origin, no stored token, no proxy rules.
    auto url = Url::parse("/api/session", &api_url_);
    if (!url) return fail("Cannot reach the workspace");
    HttpRequest check{.method = "GET", .url = url->href(), .headers = {}, .json_body = std::nullopt};
    check.headers.push_back({"Authorization", "Bearer " + std::string(token)});
    auto response = http_->send(check);
    if (!response) return fail("Cannot reach the workspace");
    if (response->status < 200 || response->status > 299)
        return fail(std::string(refused_token_message));
    return save_token(token);
}

Result<void> Client::login_demo() const {
    const nlohmann::json empty = nlohmann::json::object();
    auto answer = request("POST", "/api/demo/sign-in", &empty);
    if (!answer) return std::unexpected(std::move(answer.error()));
    if (!answer->is_object()) return fail("Sign-in failed");
    auto token = answer->find("token");
    if (token == answer->end() || !token->is_string()) return fail("Sign-in failed");
    return save_token(token->get_ref<const std::string&>());
}

void Client::send_sign_out() const {
    const nlohmann::json empty = nlohmann::json::object();
    // Signing out must work offline, so the server's answer does not matter.
    (void)request("POST", "/api/sign-out", &empty);
}

}  // namespace kes
