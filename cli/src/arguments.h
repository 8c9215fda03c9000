#pragma once
// Reading the command line: `kes <command> [options]`. Each command accepts a
// fixed set of options, some taking a value ("--project ID" or
// "--project=ID"), some plain flags. Pure: no I/O.

#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kes/result.h"

namespace kes::cli {

struct CommandForm {
    std::string_view name;
    std::vector<std::string_view> value_options;  // without the leading "--"
    std::vector<std::string_view> flags;
    std::vector<std::string_view> required;       // value options that must be given
    std::string_view summary;                     // one line for the overview
    std::string_view help;                        // the command's --help text
};

// Every command, in the order the overview lists them.
[[nodiscard]] std::span<const CommandForm> command_forms();
[[nodiscard]] const CommandForm* find_command(std::string_view name);

struct Invocation {
    std::string command;  // empty: no command given
    bool help = false;    // --help or -h anywhere, or `kes help [command]`
    std::map<std::string, std::string, std::less<>> values;
    std::set<std::string, std::less<>> flags;

    [[nodiscard]] const std::string* value(std::string_view option) const;
    [[nodiscard]] bool flag(std::string_view option) const { return flags.contains(option); }
};

// The arguments after the program name. An error is a usage message.
[[nodiscard]] Result<Invocation> parse_arguments(std::span<const std::string> args);

// The overview printed by `kes --help`, and a command's own help.
[[nodiscard]] std::string overview_help();
[[nodiscard]] std::string command_help(const CommandForm& form);

}  // namespace kes::cli
