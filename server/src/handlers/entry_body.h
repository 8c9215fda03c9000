#pragma once
// The one decoder of a new time entry's fields, shared by the entry form
// (POST /api/v1/entries) and a session approval, which adds the version it
// saw and needs a description.

#include "http/context.h"
#include "services/entries.h"

namespace kes::server {

[[nodiscard]] Outcome<entries::NewEntry> decode_new_entry(const Json& body);

struct SessionApproval {
    std::int64_t version = 0;
    entries::NewEntry entry;  // reviewed
};
[[nodiscard]] Outcome<SessionApproval> decode_session_approval(const Json& body);

}  // namespace kes::server
