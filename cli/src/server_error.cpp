/*
 * Turns a refused request's text into a code and a sentence: the envelope's own fields when the
 * text holds one, else the text itself.
 */
#include "server_error.h"

#include <nlohmann/json.hpp>

namespace kes::cli {

ServerError read_server_error(std::string_view error_text) {
    // Parsing without exceptions gives a discarded value for text that is not JSON; is_object()
    // rejects it, so plain sentences reach the last return.
    const auto body = nlohmann::json::parse(error_text, nullptr, false);
    if (body.is_object()) {
        const auto error = body.find("error");
        if (error != body.end() && error->is_object()) {
            const auto code = error->find("code");
            const auto message = error->find("message");
            if (message != error->end() && message->is_string()) {
                return {code != error->end() && code->is_string() ? code->get<std::string>() : "",
                        message->get<std::string>()};
            }
        }
    }
    // A refusal without a body of ours (a proxy in between, an empty 404).
    if (error_text.empty()) return {"", "The workspace refused the request without saying why."};
    return {"", std::string(error_text)};
}

}  // namespace kes::cli
