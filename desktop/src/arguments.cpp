/*
 * Turns one call's JSON arguments into typed values, recording a bad argument as a message instead
 * of throwing. The typed getters look a key up through `find`, check its type and, on a problem,
 * return an empty value so that decoding can continue. Such a value looks like real input
 * (`false`, an empty string), so callers must check `error()` before using it.
 */
#include "arguments.h"

namespace kes::desktop {

namespace {

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

}  // namespace

Arguments::Arguments(const Json& values, std::string_view command)
    : values_(values), command_(command) {}

// The result points into the caller's JSON, which must outlive this object. Null counts as
// missing: `{"id": null}` read as a required `id` gives `missing argument "id"`.
const Json* Arguments::find(std::string_view key, bool required) {
    const Json* found = nullptr;
    if (values_.is_object()) {
        auto it = values_.find(key);
        if (it != values_.end() && !it->is_null()) {
            found = &*it;
        }
    }
    if (found == nullptr && required && !error_) {
        error_ = "Command " + command_ + ": missing argument " + quoted(key);
    }
    return found;
}

void Arguments::wrong_type(std::string_view key, std::string_view expected) {
    if (!error_) {
        error_ = "Command " + command_ + ": argument " + quoted(key) + " must be " + std::string(expected);
    }
}

std::string Arguments::string(std::string_view key) {
    const auto* value = find(key, true);
    if (value == nullptr) return {};
    if (!value->is_string()) {
        wrong_type(key, "a string");
        return {};
    }
    return value->get<std::string>();
}

bool Arguments::boolean(std::string_view key) {
    const auto* value = find(key, true);
    if (value == nullptr) return false;
    if (!value->is_boolean()) {
        wrong_type(key, "a boolean");
        return false;
    }
    return value->get<bool>();
}

Json Arguments::object(std::string_view key) {
    const auto* value = find(key, true);
    if (value == nullptr) return Json::object();
    if (!value->is_object()) {
        wrong_type(key, "an object");
        return Json::object();
    }
    return *value;
}

// A wrong type also yields `nullopt`; only `error()` tells it from an absent key.
std::optional<std::string> Arguments::optional_string(std::string_view key) {
    const auto* value = find(key, false);
    if (value == nullptr) return std::nullopt;
    if (!value->is_string()) {
        wrong_type(key, "a string or null");
        return std::nullopt;
    }
    return value->get<std::string>();
}

// Accepts whatever type is there, so it never records an error.
std::optional<Json> Arguments::optional_value(std::string_view key) {
    const auto* value = find(key, false);
    if (value == nullptr) return std::nullopt;
    return *value;
}

std::string unknown_command_message(std::string_view command) {
    return "Unknown command " + quoted(command);
}

}  // namespace kes::desktop
