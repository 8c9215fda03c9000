// kes context: the commit metadata of this repository, shown exactly as it will
// be sent, then uploaded once confirmed (the desktop's preview and upload).

#include <nlohmann/json.hpp>

#include "commands/commands.h"
#include "kes/git_context.h"
#include "repository.h"
#include "terminal.h"

namespace kes::cli {

Result<void> run_context(const CommandEnvironment& env) {
    // The identity first: it explains a missing repository or remote better
    // than the runner's message for the whole context.
    if (auto identity = repository_identity(env.folder); !identity) return std::unexpected(std::move(identity.error()));
    if (auto ok = env.workspace.check_credential(); !ok) return ok;
    // The day counts from its start in the workspace's zone, as the workspace
    // shows its days; the arguments were checked to hold a real date.
    auto zone = env.workspace.time_zone(env.now);
    if (!zone) return std::unexpected(std::move(zone.error()));
    const std::string* since_option = env.call.value("since");
    const std::string since = since_option ? *since_option : utc_date(env.now, -7);
    const auto day = read_date(since);
    const auto moment = day ? start_of_day(*day, *zone) : std::nullopt;
    if (!moment) return fail("The workspace's time zone \"" + *zone + "\" is not known on this machine.");
    auto context = git_context(env.folder, since,
                               {.subjects = env.call.flag("subjects"), .branches = env.call.flag("branches")},
                               moment->time_since_epoch().count());
    if (!context) return std::unexpected(std::move(context.error()));

    const auto preview = to_json(*context);
    env.err << "Exactly what will be shared (no source code, diffs, file paths or environment files";
    env.err << (env.call.flag("subjects") || env.call.flag("branches")
                    ? "; subjects and branch names can hold sensitive information, so review them):\n"
                    : "):\n");
    env.out << preview.dump(2) << '\n' << std::flush;

    if (!env.call.flag("yes")) {
        if (!input_is_terminal()) {
            return fail("Nothing was uploaded. Review the preview, then run again with --yes to upload it.");
        }
        if (!confirm("Upload this metadata?")) {
            env.err << "Kept local. Nothing was uploaded.\n";
            return {};
        }
    }
    auto uploaded = env.workspace.upload(preview);
    if (!uploaded) return std::unexpected(std::move(uploaded.error()));
    env.out << "Uploaded " << context->commits.size() << (context->commits.size() == 1 ? " commit" : " commits")
            << " of " << context->identity << ".";
    // The workspace suggests reviewing the commits that no recorded time covers.
    if (const auto suggested = uploaded->find("suggestions");
        uploaded->is_object() && suggested != uploaded->end() && suggested->is_number_integer()) {
        env.out << " New suggestions to review: " << suggested->get<long long>() << ".";
    }
    env.out << '\n';
    return {};
}

}  // namespace kes::cli
