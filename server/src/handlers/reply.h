/*
 * Builds the success replies that handlers return and passes failures on with their error
 * unchanged. The `_reply` functions fill in a Reply and have no failure path; the `_or` ones take
 * a service's Outcome, return its error if it holds one, and otherwise call the matching `_reply`.
 * KES_CHECK does the same job inside decoders, so a handler can return before it calls a service.
 */
#pragma once
// Small helpers shared by handlers for common reply shapes.

#include "http/context.h"

namespace kes::server {

[[nodiscard]] inline Reply ok_reply() {
    Reply reply;
    reply.body = Json{{"ok", true}};
    return reply;
}

[[nodiscard]] inline Reply created_reply(const std::string& id) {
    Reply reply;
    reply.status = 201;
    reply.body = Json{{"id", id}};
    return reply;
}

[[nodiscard]] inline Reply json_reply(Json body) {
    Reply reply;
    reply.body = std::move(body);
    return reply;
}

// Turns an Outcome<void> of a service into the plain success reply.
[[nodiscard]] inline Outcome<Reply> ok_or(const Outcome<void>& outcome) {
    if (!outcome) return std::unexpected(outcome.error());
    return ok_reply();
}

[[nodiscard]] inline Outcome<Reply> json_or(Outcome<Json> outcome) {
    if (!outcome) return std::unexpected(outcome.error());
    return json_reply(std::move(*outcome));
}

[[nodiscard]] inline Outcome<Reply> created_or(const Outcome<std::string>& outcome) {
    if (!outcome) return std::unexpected(outcome.error());
    return created_reply(*outcome);
}

// A file to download: its bytes, type and suggested name.
[[nodiscard]] inline Reply download_reply(std::string bytes, std::string content_type, const std::string& file_name) {
    Reply reply;
    // The bytes go in `text`, so `body` stays the empty object it starts as.
    reply.text = std::move(bytes);
    reply.content_type = std::move(content_type);
    reply.headers.emplace_back("Content-Disposition", "attachment; filename=\"" + file_name + "\"");
    return reply;
}

// Goes after the field reads of a decoder. It returns from the enclosing function, which must
// therefore return an Outcome. The do/while makes it a single statement, so it stays whole under
// an `if` without braces.
#define KES_CHECK(fields)                                              \
    do {                                                               \
        if (auto kes_checked = (fields).check(); !kes_checked) {       \
            return std::unexpected(kes_checked.error());               \
        }                                                              \
    } while (false)

}  // namespace kes::server
