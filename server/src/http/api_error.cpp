/*
 * Renders an ApiError as compact JSON text, replacing invalid UTF-8 so that dump does not throw on
 * it.
 */
#include "http/api_error.h"

namespace kes::server {

std::string render_error(const ApiError& error, const std::string& request_id) {
    nlohmann::json body = {{"error", {{"code", error.code}, {"message", error.message}, {"requestId", request_id}}}};
    return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace kes::server
