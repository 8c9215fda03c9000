#pragma once
// Decoding of a command's named JSON arguments, done inside each command before
// its body acts. Reads are recorded in order and the first problem wins, so a
// body decodes every key and then checks `error()` once:
//
//     Arguments args(call_args, "tracking_finish");
//     auto id = args.string("repositoryId");
//     if (auto problem = args.error()) return fail(*problem);
//
// A missing required key or a value of the wrong type is an argument error that
// names the command and the key. Optional keys treat null like a missing key.
// Keys the command does not read are ignored. Not thread-safe (one per call).

#include <optional>
#include <string>
#include <string_view>

#include "json.h"

namespace kes::desktop {

class Arguments {
public:
    // `values` is the call's argument object; anything else counts as no arguments.
    Arguments(const Json& values, std::string_view command);

    [[nodiscard]] std::string string(std::string_view key);
    [[nodiscard]] bool boolean(std::string_view key);
    [[nodiscard]] Json object(std::string_view key);
    [[nodiscard]] std::optional<std::string> optional_string(std::string_view key);
    // Any JSON value; null and missing are both absent.
    [[nodiscard]] std::optional<Json> optional_value(std::string_view key);

    // The first argument error, if any.
    [[nodiscard]] const std::optional<std::string>& error() const noexcept { return error_; }

private:
    const Json* find(std::string_view key, bool required);
    void wrong_type(std::string_view key, std::string_view expected);

    const Json& values_;
    std::string command_;
    std::optional<std::string> error_;
};

// The rejection of a call to a command that does not exist.
[[nodiscard]] std::string unknown_command_message(std::string_view command);

}  // namespace kes::desktop
