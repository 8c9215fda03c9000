#pragma once
// What the workspace said when it refused a request. The API client hands back
// a refused request's body text as its error; the server writes its error
// envelope there ({"error": {"code", "message"}}), while the client's own
// failures ("Unable to reach your workspace. …") are plain sentences. Pure.

#include <string>
#include <string_view>

namespace kes::cli {

struct ServerError {
    std::string code;     // the envelope's code; empty for the client's own messages
    std::string message;  // what the user reads
};

[[nodiscard]] ServerError read_server_error(std::string_view error_text);

}  // namespace kes::cli
