#pragma once
// The error envelope: every failed reply is rendered from an ApiError (see
// domain.h) as {"error":{"code","message","requestId"}}.

#include <string>

#include "domain.h"

namespace kes::server {

[[nodiscard]] std::string render_error(const ApiError& error, const std::string& request_id);

}  // namespace kes::server
