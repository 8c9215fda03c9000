// The commands that reach the workspace server: api_request, connect_device,
// demo_login, sign_out, export_csv and export_pdf. Network work runs on the blocking pool on
// a copy of the client; no lock is held across it.
#include <fstream>

#include "arguments.h"
#include "commands/commands.h"
#include "kes/csv_export.h"
#include "kes/document_export.h"
#include "workspace_state.h"

namespace kes::desktop {

namespace {

Answer api_request(const CommandContext& context, const Json& values) {
    Arguments args(values, "api_request");
    auto method = args.string("method");
    auto path = args.string("path");
    auto body = args.optional_value("body");
    auto key = args.optional_string("key");
    if (args.error()) return fail(*args.error());

    const bool snapshot = is_snapshot_request(method, path);
    auto answer = run_on(context.blocking, [client = context.state->client, method, path, body, key] {
        return client.request_json(method, path, body ? &*body : nullptr,
                                   key ? std::optional<std::string_view>(*key) : std::nullopt);
    });
    if (!answer) return fail(messages::native_request_task_failed);
    if (!*answer) return fail(answer->error());
    // Read once, into the answer's own document: the client only checked the text.
    auto value = Json::parse(answer->value());
    if (snapshot) {
        if (auto adopted = adopt_snapshot(*context.state, value); !adopted) return fail(adopted.error());
    }
    return value;
}

Answer connect_device(const CommandContext& context, const Json& values) {
    Arguments args(values, "connect_device");
    auto token = args.string("token");
    if (args.error()) return fail(*args.error());
    auto connected =
        run_on(context.blocking, [client = context.state->client, token] { return client.connect(token); });
    if (!connected) return fail(messages::sign_in_task_failed);
    if (!*connected) return fail(connected->error());
    return nullptr;
}

Answer demo_login(const CommandContext& context, const Json&) {
    auto signed_in = run_on(context.blocking, [client = context.state->client] { return client.login_demo(); });
    if (!signed_in) return fail(messages::sign_in_task_failed);
    if (!*signed_in) return fail(signed_in->error());
    return nullptr;
}

Answer sign_out(const CommandContext& context, const Json&) {
    // Local steps first, so sessions are completed before the server hears of it.
    if (auto local = sign_out_locally(*context.state); !local) return fail(local.error());
    auto forgotten = run_on(context.blocking, [client = context.state->client] {
        client.send_sign_out();  // its outcome does not matter: signing out works offline
        return client.forget_token();
    });
    if (!forgotten) return fail(messages::sign_out_task_failed);
    if (!*forgotten) return fail(forgotten->error());
    return nullptr;
}

// Asks where `content` goes and writes it there: true when saved, false when
// the dialog was cancelled.
Answer save_through_dialog(const CommandContext& context, const std::string& suggested_name,
                           std::string_view filter_name, std::string_view extension, std::string content) {
    auto file = context.services.dialogs.choose_save_file(suggested_name, filter_name, extension);
    if (!file) return false;
    auto written = run_on(context.blocking, [file = *file, content = std::move(content)] {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        out.close();
        return static_cast<bool>(out);
    });
    if (!written) return fail(messages::export_failed);
    if (!*written) return fail("The export could not be saved");
    return true;
}

Answer export_csv(const CommandContext& context, const Json& values) {
    Arguments args(values, "export_csv");
    auto kind = args.string("kind");
    if (args.error()) return fail(*args.error());
    if (!is_export_kind(kind)) return fail("Unsupported export");

    auto text = run_on(context.blocking, [client = context.state->client, kind] { return fetch_export(client, kind); });
    if (!text) return fail(messages::export_failed);
    if (!*text) return fail(text->error());
    // Only once the text has arrived does the user choose where it goes.
    return save_through_dialog(context, export_file_name(kind), "CSV", "csv", std::move(text->value()));
}

// An invoice's PDF, by its owner or through a client's private link.
Answer export_pdf(const CommandContext& context, const Json& values) {
    Arguments args(values, "export_pdf");
    auto path = args.string("path");
    if (args.error()) return fail(*args.error());
    if (!is_document_path(path)) return fail("Unsupported download");

    auto document =
        run_on(context.blocking, [client = context.state->client, path] { return fetch_document(client, path); });
    if (!document) return fail(messages::export_failed);
    if (!*document) return fail(document->error());
    return save_through_dialog(context, document->value().file_name, "PDF", "pdf", std::move(document->value().bytes));
}

}  // namespace

std::vector<Command> workspace_commands() {
    return {
        {"api_request", Runs::async, api_request}, {"connect_device", Runs::async, connect_device},
        {"demo_login", Runs::async, demo_login},   {"sign_out", Runs::async, sign_out},
        {"export_csv", Runs::async, export_csv},  {"export_pdf", Runs::async, export_pdf},
    };
}

}  // namespace kes::desktop
