#pragma once
// An OpenAI-compatible chat-completions client: one system and one user
// message in, the first choice's text out. HTTPS is required unless the
// provider is on a loopback address; certificates are checked, redirects are
// not followed and every call has a total time limit. Failures are a plain
// sentence without the provider's reply, which could echo what was sent.
// Thread-safe: each call uses its own connection.

#include <string>

#include "kes/result.h"

namespace kes::server::ai {

struct AiSettings {
    std::string url;      // the API base, e.g. https://host/v1; "/chat/completions" is added
    std::string model;
    std::string api_key;  // from the environment only; may be empty for a local provider
    long timeout_seconds = 20;
};

// Whether `url` may carry notes to a provider: https, or http on loopback.
[[nodiscard]] kes::Result<void> check_provider_url(const std::string& url);

// The model's answer to `system` and `user`.
[[nodiscard]] kes::Result<std::string> complete(const AiSettings& settings, const std::string& system,
                                                const std::string& user);

}  // namespace kes::server::ai
