#pragma once
// A fresh idempotency key for one change: a random version-4 UUID in canonical
// lower-case form, so a retried request is applied once.

#include <string>

namespace kes::cli {

[[nodiscard]] std::string new_request_key();

}  // namespace kes::cli
