/*
 * Turns the words after the program name into an Invocation, or into one usage message, by
 * checking them against a single table of command forms. The same table drives the help texts, so
 * parsing and help work from one list of commands. parse_arguments looks for a help request first,
 * then reads words and options in order, and checks required options and option values last, once
 * everything is collected. A help request skips those last checks, so its Invocation may carry
 * only a command name, or none at all.
 */
#include "arguments.h"

#include <algorithm>
#include <array>

#include "calendar.h"

namespace kes::cli {
namespace {

// Fields follow CommandForm: name, value options, flags, required, summary, help. A name under
// required must also stand under value options, or the parser would refuse the option as unknown
// and then miss it. The array size must match the number of entries: a spare slot would have an
// empty name, and find_command("") would then return it instead of null, which is how main chooses
// the overview.
const std::array<CommandForm, 11> forms = {{
    {"login", {}, {}, {}, "store a CLI credential in the system keychain",
     "Usage: kes login\n"
     "\n"
     "Stores a CLI credential for the workspace at KESTRUM_API_URL in the system\n"
     "keychain, after the workspace has confirmed it. Create the credential in\n"
     "Settings > Developer tools. On a terminal you paste it at the prompt (it is\n"
     "not shown); otherwise it is read from standard input:\n"
     "\n"
     "  kes login < credential.txt\n"
     "\n"
     "The credential is never taken from the command line, where other users of\n"
     "this machine could see it. Machines without a keychain (CI) set\n"
     "KESTRUM_TOKEN instead of logging in.\n"},
    {"logout", {}, {}, {}, "revoke the stored credential and remove it from the keychain",
     "Usage: kes logout\n"
     "\n"
     "Tells the workspace to revoke the credential stored by kes login, then\n"
     "removes it from the system keychain. A KESTRUM_TOKEN in the environment is\n"
     "left alone.\n"},
    {"projects", {}, {"json"}, {}, "list the active projects",
     "Usage: kes projects [--json]\n"
     "\n"
     "Lists the workspace's active projects: id, client, name and pricing model.\n"
     "\n"
     "  --json   print a JSON array of {id, client, name, model} instead of a table\n"},
    {"link", {"project"}, {}, {"project"}, "link this Git repository to a project",
     "Usage: kes link --project <project-id>\n"
     "\n"
     "Links the Git repository of the current folder to a project. Only the\n"
     "repository's hosted identity (host/owner/name of the remote \"origin\") is\n"
     "sent, never a local path. kes start then uses that project by default.\n"},
    {"start", {"project", "description"}, {}, {}, "start the timer, or switch it to another project",
     "Usage: kes start [--project <project-id>] [--description <text>]\n"
     "\n"
     "Starts the workspace timer, or switches a running one (its time so far\n"
     "becomes an entry). Without --project it uses the project this Git\n"
     "repository is linked to (kes link).\n"},
    {"stop", {}, {}, {}, "stop the timer and record its time",
     "Usage: kes stop\n\nStops the workspace timer; its time becomes a time entry, which kes stop prints.\n"},
    {"pause", {}, {}, {}, "pause the timer", "Usage: kes pause\n\nPauses the running workspace timer.\n"},
    {"resume", {}, {}, {}, "resume a paused timer", "Usage: kes resume\n\nResumes the paused workspace timer.\n"},
    {"status", {}, {"json"}, {}, "show the timer: running, paused or idle",
     "Usage: kes status [--json]\n"
     "\n"
     "Shows whether the workspace timer is running, paused or idle, its project\n"
     "and the time worked, as the workspace counts it.\n"
     "\n"
     "  --json   print {state, project_id, project, client, description,\n"
     "           elapsed_seconds}, or {state: \"idle\"}, instead of a line\n"},
    {"context", {"since"}, {"subjects", "branches", "yes"}, {}, "upload this repository's commit metadata",
     "Usage: kes context [--since <YYYY-MM-DD>] [--subjects] [--branches] [--yes]\n"
     "\n"
     "Shows the commit metadata of the Git repository of the current folder\n"
     "exactly as it would be sent (identity, commit hashes and dates; no source\n"
     "code, diffs or paths), then uploads it to the workspace after you confirm.\n"
     "\n"
     "  --since     commits since the start of this day in the workspace's time\n"
     "              zone (default: seven days ago)\n"
     "  --subjects  include commit subjects\n"
     "  --branches  include the current branch's name on the head commit\n"
     "  --yes       upload without asking (needed without a terminal)\n"},
    {"help", {}, {}, {}, "show the help of a command", "Usage: kes help [<command>]\n"},
}};

// Checks the shape only: 36 characters, hex digits in either case, dashes at 8, 13, 18 and 23.
// Whether such a project exists is not decided here.
bool is_uuid(std::string_view text) {
    if (text.size() != 36) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
    }
    return true;
}

// Mistakes in option values that the command line alone shows.
Result<void> check_values(const Invocation& call) {
    // The check goes by option name, not by command, so link and start share it. A null pointer
    // means the option was not given; an empty "--project=" is present and fails on its length.
    if (const std::string* project = call.value("project"); project && !is_uuid(*project)) {
        return fail("--project takes a project id, such as 3f2b8c1e-5d4a-4b6e-9c7d-2a1e0f9b8c7d; kes projects lists them.");
    }
    // run_context relies on this check: a date it could not read there would be reported as an
    // unknown time zone.
    if (const std::string* since = call.value("since"); since && !read_date(*since)) {
        return fail("Use --since YYYY-MM-DD, a day that exists (\"" + *since + "\" is not one).");
    }
    return {};
}

// Pass an empty command while none is known yet; the hint then points to the overview.
std::string help_hint(std::string_view command) {
    return command.empty() ? "Run kes --help to see the commands."
                           : "Run kes " + std::string(command) + " --help to see its options.";
}

// Whole names only, so an abbreviation such as "--proj" does not match "project".
bool contains(const std::vector<std::string_view>& list, std::string_view name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

}  // namespace

std::span<const CommandForm> command_forms() { return forms; }

// The pointer leads into the static table, so callers may keep it and must not free it. Null means
// no command has exactly this name.
const CommandForm* find_command(std::string_view name) {
    for (const auto& form : forms) {
        if (form.name == name) return &form;
    }
    return nullptr;
}

// Null means not given, which differs from given but empty: "--description=" yields a pointer to
// an empty string. The pointer is good only while this Invocation lives. The map's std::less<>
// allows the lookup without building a std::string.
const std::string* Invocation::value(std::string_view option) const {
    const auto found = values.find(option);
    return found == values.end() ? nullptr : &found->second;
}

Result<Invocation> parse_arguments(std::span<const std::string> args) {
    Invocation call;
    // Help wins over everything else, so `kes start --help --bogus` still helps.
    for (const auto& arg : args) {
        // This pass does not know which words are option values, so "--description -h" asks for
        // help too; "--description=-h" passes the text.
        if (arg == "--help" || arg == "-h") call.help = true;
    }
    const CommandForm* form = nullptr;
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") continue;
        // A lone "-" counts as a plain word, not as an option.
        if (!arg.starts_with("-") || arg == "-") {
            if (call.command.empty()) {
                form = find_command(arg);
                if (form == nullptr) {
                    // With help requested, an unknown word is skipped and the next one is tried:
                    // "kes foo start --help" shows the help of start, and "kes foo --help" the
                    // overview.
                    if (call.help) continue;
                    return fail("Unknown command \"" + arg + "\". " + help_hint(""));
                }
                call.command = arg;
            } else {
                // Kept rather than refused at once, because the help command takes a word of its
                // own.
                positional.push_back(arg);
            }
            continue;
        }
        // Options are passed over without reading their values. A value left behind lands among
        // the positional words, which do no harm because help returns before they are checked.
        if (call.help) continue;
        // The command's form decides whether an option consumes the next word, so options cannot
        // be read before it.
        if (form == nullptr) return fail("Give a command before its options. " + help_hint(""));
        if (!arg.starts_with("--")) return fail("Unknown option \"" + arg + "\". " + help_hint(call.command));
        const auto equals = arg.find('=');
        // Only the first "=" splits. In "--project=ID" it is at index 9, so 7 characters from
        // index 2 give "project"; "--description=a=b" keeps "a=b" as its value.
        const std::string name = arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
        if (contains(form->value_options, name)) {
            std::string value;
            if (equals != std::string::npos) {
                value = arg.substr(equals + 1);
            } else if (i + 1 < args.size()) {
                // The next word is taken whatever it looks like, even with leading dashes.
                // Advancing i keeps the loop from reading it again as an option or a word.
                value = args[++i];
            } else {
                return fail("--" + name + " needs a value. " + help_hint(call.command));
            }
            // Without this check emplace would silently keep the first value and drop the second.
            if (call.values.contains(name)) return fail("--" + name + " was given twice.");
            call.values.emplace(name, std::move(value));
        } else if (contains(form->flags, name) && equals == std::string::npos) {
            // A repeated flag is harmless, since the set holds it once. A flag written with a
            // value, such as "--json=true", goes to the error below.
            call.flags.insert(name);
        } else {
            return fail("Unknown option \"" + arg + "\". " + help_hint(call.command));
        }
    }
    // Rewrites "kes help start" into what "kes start --help" gives: help set and the topic as the
    // command. Without a topic the command stays empty, which stands for the overview.
    if (call.command == "help") {
        call.help = true;
        call.command.clear();
        if (!positional.empty()) {
            // Stricter than "--help" after an unknown word: a mistyped topic is an error here.
            if (find_command(positional.front()) == nullptr) {
                return fail("Unknown command \"" + positional.front() + "\". " + help_hint(""));
            }
            call.command = positional.front();
            positional.erase(positional.begin());
        }
    }
    // Must come before the checks below, so that "kes link --help" works without the required
    // --project.
    if (call.help) return call;
    if (!positional.empty()) {
        // Not echoed: a credential pasted here must not be repeated on screen or in logs.
        return fail("kes " + call.command + " takes no arguments besides its options. " + help_hint(call.command));
    }
    // The form is null here when there were no arguments at all. That is not an error at this
    // point; main sees the empty command and prints the overview with the usage status.
    if (form != nullptr) {
        for (const auto option : form->required) {
            // Tests presence only; an empty value gets past this and is left to check_values.
            if (!call.values.contains(option)) {
                return fail("kes " + call.command + " needs --" + std::string(option) + ". " + help_hint(call.command));
            }
        }
    }
    if (auto values = check_values(call); !values) return std::unexpected(std::move(values.error()));
    return call;
}

std::string overview_help() {
    std::string text =
        "Usage: kes <command> [options]\n"
        "       kes --version\n"
        "\n"
        "Works with your Kestrum workspace from a terminal: the timer, projects,\n"
        "repository links and commit metadata.\n"
        "\n"
        "Commands:\n";
    for (const auto& form : forms) {
        std::string name(form.name);
        // Pads names to one column: "login" gets five spaces, "projects", the longest, gets two.
        // resize also cuts, so a name over 10 characters would lose its end and this width must
        // grow with it.
        name.resize(10, ' ');
        text += "  " + name + std::string(form.summary) + "\n";
    }
    text +=
        "\n"
        "Run kes <command> --help for a command's options.\n"
        "\n"
        "Environment:\n"
        "  KESTRUM_API_URL  the workspace's API address (default http://localhost:3001)\n"
        "  KESTRUM_TOKEN    a CLI credential to use instead of the keychain (CI machines)\n"
        "  KESTRUM_CA_FILE  a certificate authority to trust for the workspace, beside the system's\n"
        "\n"
        "Installed, kes takes these from ~/.config/kestrum/workspace.env, else\n"
        "/etc/kestrum/workspace.env, when the environment does not set them.\n"
        "\n"
        "Exit status: 0 success, 1 failure (the reason on standard error), 2 usage.\n";
    return text;
}

std::string command_help(const CommandForm& form) { return std::string(form.help); }

}  // namespace kes::cli
