// open_url (links leaving the application) and open_compact_timer.
#include "arguments.h"
#include "commands/commands.h"
#include "link_policy.h"

namespace kes::desktop {

namespace {

Answer open_url(const CommandContext& context, const Json& values) {
    Arguments args(values, "open_url");
    auto url = args.string("url");
    if (args.error()) return fail(*args.error());

    // Read at every call, so a changed setting applies without a restart.
    auto app_url = context.services.environment.get("KESTRUM_APP_URL");
    if (auto allowed = check_external_url(url, app_url); !allowed) {
        return fail(allowed.error());
    }
    // The text exactly as received, not the parsed form.
    if (!context.services.urls.open_url(url)) {
        return fail("Could not open the browser");
    }
    return nullptr;
}

Answer open_compact_timer(const CommandContext& context, const Json&) {
    auto& windows = context.services.windows;
    if (windows.exists("timer")) {
        if (!windows.show("timer")) return fail("Unable to show timer");
        if (!windows.focus("timer")) return fail("Unable to focus timer");
        return nullptr;
    }
    if (!windows.open_timer()) return fail("Unable to open timer");
    return nullptr;
}

}  // namespace

std::vector<Command> window_commands() {
    return {
        {"open_url", Runs::main_thread, open_url},
        {"open_compact_timer", Runs::async, open_compact_timer},
    };
}

}  // namespace kes::desktop
