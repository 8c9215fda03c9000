// Start-up and the event loop on GTK 3 + WebKitGTK 4.1.
//
// Title bar: the windows keep the window manager's title bar. A client-side
// header drawn under the page would need the page's drag regions wired to GTK,
// which the page does not provide outside macOS.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include "commands/commands.h"
#include "dialogs_gtk.h"
#include "observer.h"
#include "platform/shell.h"
#include "platform/user_data.h"
#include "startup.h"
#include "web_content.h"
#include "windows_gtk.h"

namespace kes::desktop {

namespace {

struct AssetServer {
    std::filesystem::path root;
};

void finish(WebKitURISchemeRequest* request, int status, const char* reason, std::string body,
            std::string_view content_type) {
    auto size = static_cast<gint64>(body.size());
    GBytes* bytes = g_bytes_new(body.data(), body.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    g_bytes_unref(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
    g_object_unref(stream);
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), reason);
    webkit_uri_scheme_response_set_content_type(response, std::string(content_type).c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Security-Policy", std::string(content_security_policy()).c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
}

// Serves kestrum://app/… from the UI build output, every page with the policy.
void serve_asset(WebKitURISchemeRequest* request, gpointer data) {
    const auto& server = *static_cast<AssetServer*>(data);
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    const char* path = webkit_uri_scheme_request_get_path(request);
    auto file = (uri != nullptr && is_app_url(uri, app_origin) && path != nullptr)
                    ? asset_for_path(server.root, path)
                    : std::nullopt;
    if (!file) {
        finish(request, 404, "Not Found", "Not found", "text/plain; charset=utf-8");
        return;
    }
    std::ifstream in(*file, std::ios::binary);
    if (!in) {
        finish(request, 404, "Not Found", "Not found", "text/plain; charset=utf-8");
        return;
    }
    std::ostringstream content;
    content << in.rdbuf();
    finish(request, 200, "OK", std::move(content).str(), content_type_for(*file));
}

[[noreturn]] void fatal(const std::string& message) {
    std::cerr << message << '\n';
    std::exit(1);
}

struct Automation {
    gtk::WindowsGtk* windows;
};

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, "Kestrum");
    webkit_application_info_set_version(info, 0, 1, 0);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(+[](WebKitAutomationSession*, gpointer user) {
                         auto* automation = static_cast<Automation*>(user);
                         return automation->windows->view("main");
                     }),
                     data);
}

// --bench-first-load: prints when the main page has loaded, then quits.
void report_load_and_quit(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
    if (event != WEBKIT_LOAD_FINISHED) return;
    auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    std::printf("loaded-at-ns %lld\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count()));
    std::fflush(stdout);
    g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(report_load_and_quit), nullptr);
    gtk_main_quit();
}

}  // namespace

int run(int argc, char** argv) {
    bool automation = false;
    bool bench_first_load = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--automation") == 0) {
#ifdef KES_DESKTOP_AUTOMATION
            automation = true;  // only a testing build lets WebDriver drive the program
#endif
        } else if (std::strcmp(argv[i], "--bench-first-load") == 0) {
            bench_first_load = true;
        }
    }

    // The workspace client comes first: without it no window opens.
    auto client = default_client();
    if (!client) {
        std::cerr << client.error() << '\n';
        return 0;
    }

    if (gtk_init_check(&argc, &argv) == FALSE) {
        fatal("Unable to run the native application: cannot open the display");
    }
    // Every window gets the icon; without the file they keep the default one.
    gtk_window_set_default_icon_from_file(window_icon_file().c_str(), nullptr);

#ifdef KES_DESKTOP_DEV_SERVER
    gtk::ShellOptions options{std::string(dev_server_origin), automation};
#else
    gtk::ShellOptions options{std::string(app_origin), automation};
#endif

    // Nothing of the pages is kept on disk: they only use session storage.
    WebKitWebContext* context = webkit_web_context_new_ephemeral();
    auto* assets = new AssetServer{ui_assets_dir()};  // lives as long as the program
    webkit_web_context_register_uri_scheme(context, std::string(app_scheme).c_str(), serve_asset, assets, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    // A secure context (for crypto.randomUUID) whose module scripts load like https.
    webkit_security_manager_register_uri_scheme_as_secure(security, std::string(app_scheme).c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, std::string(app_scheme).c_str());

    auto* windows = new gtk::WindowsGtk(context, options);
    if (automation) {
        webkit_web_context_set_automation_allowed(context, TRUE);
        g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started),
                         new Automation{windows});
    }
    if (!windows->open_main()) {
        fatal("Unable to run the native application: the main window could not be created");
    }

    // Start-up hook: the state is registered before the loop can dispatch a call.
    auto store_path = store_path_in(user_data_dir());
    if (!store_path) {
        fatal("Unable to set up the application: " + store_path.error());
    }
    auto state = load_native_state(std::move(*client), *store_path);

    auto* dialogs = new gtk::DialogsGtk([windows] { return windows->window("main"); });
    auto* urls = new gtk::UrlOpenerGio();
    auto* environment = new ProcessEnvironment();
    auto* dispatcher = new Dispatcher(state, Services{*dialogs, *urls, *windows, *environment}, all_commands());
    windows->set_dispatcher(dispatcher);
    // Abandoned with the process, like everything above: it is never stopped.
    new Observer(state, observation_pause);
    if (bench_first_load) {
        g_signal_connect(windows->view("main"), "load-changed", G_CALLBACK(report_load_and_quit), nullptr);
    }

    gtk_main();

    // Nothing is saved at exit: every change was saved when it was made, and
    // work still running is abandoned with the process.
    std::fflush(nullptr);
    std::_Exit(0);
}

}  // namespace kes::desktop
