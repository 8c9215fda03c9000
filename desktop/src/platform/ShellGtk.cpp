// The window shell on GTK 3 + WebKitGTK 4.1: the web context that serves the
// built-in pages, the windows, dialogs and the event loop.
//
// Title bar: the windows keep the window manager's title bar. A client-side
// header drawn under the page would need the page's drag regions wired to GTK,
// which the page does not provide outside macOS.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include "dialogs_gtk.h"
#include "platform/user_data.h"
#include "shell.h"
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

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, "Kestrum");
    webkit_application_info_set_version(info, 0, 1, 0);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(+[](WebKitAutomationSession*, gpointer user) {
                         return static_cast<gtk::WindowsGtk*>(user)->view("main");
                     }),
                     data);
}

void print_time(const char* label) {
    auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    std::printf("%s %lld\n", label,
                static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count()));
    std::fflush(stdout);
}

// --bench-first-load: prints when the main page's first bytes arrived (so its
// web process is up) and when it has loaded, then quits.
void report_load_and_quit(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
    if (event == WEBKIT_LOAD_COMMITTED) print_time("committed-at-ns");
    if (event != WEBKIT_LOAD_FINISHED) return;
    print_time("loaded-at-ns");
    g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(report_load_and_quit), nullptr);
    gtk_main_quit();
}

// The refused settings in a plain window: selectable text, so the message can
// be copied into a search or a report. Closing it ends the program.
bool show_message_window(const std::string& message) {
    auto* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_title(window, "Kestrum");
    gtk_window_set_default_size(window, 640, 360);
    auto* label = gtk_label_new(message.c_str());
    gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
    gtk_label_set_max_width_chars(GTK_LABEL(label), 72);
    gtk_label_set_selectable(GTK_LABEL(label), TRUE);
    gtk_label_set_xalign(GTK_LABEL(label), 0.0F);
    auto* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css, "window { background-color: #151715; } label { color: #e6e6dd; padding: 32px; }",
                                    -1, nullptr);
    gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);
    gtk_container_add(GTK_CONTAINER(window), label);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_widget_show_all(GTK_WIDGET(window));
    return true;
}

class ShellGtk final : public Shell {
public:
    ShellGtk(WebKitWebContext* context, gtk::ShellOptions options, bool bench_first_load)
        : context_(context),
          windows_(context, std::move(options)),
          dialogs_([this] { return windows_.window("main"); }),
          bench_first_load_(bench_first_load) {}
    ~ShellGtk() override { g_object_unref(context_); }
    ShellGtk(const ShellGtk&) = delete;
    ShellGtk& operator=(const ShellGtk&) = delete;

    Result<void> open_main_window() override {
        if (!windows_.open_main()) return fail("the main window could not be created");
        return {};
    }
    Result<void> open_message_window(const std::string& message) override {
        if (!show_message_window(message)) return fail("the message window could not be created");
        return {};
    }
    std::optional<std::filesystem::path> user_data_dir() const override { return kes::desktop::user_data_dir(); }
    Dialogs& dialogs() override { return dialogs_; }
    UrlOpener& urls() override { return urls_; }
    Windows& windows() override { return windows_; }
    void connect(Dispatcher& dispatcher) override { windows_.set_dispatcher(&dispatcher); }

    void run_event_loop() override {
        if (bench_first_load_) {
            g_signal_connect(windows_.view("main"), "load-changed", G_CALLBACK(report_load_and_quit), nullptr);
        }
        gtk_main();
    }

    gtk::WindowsGtk& gtk_windows() { return windows_; }

private:
    WebKitWebContext* context_;
    gtk::WindowsGtk windows_;
    gtk::DialogsGtk dialogs_;
    gtk::UrlOpenerGio urls_;
    bool bench_first_load_;
};

}  // namespace

Result<std::unique_ptr<Shell>> make_platform_shell(int argc, char** argv, const LaunchOptions& launch) {
    if (gtk_init_check(&argc, &argv) == FALSE) {
        return fail("cannot open the display");
    }
    // Every window gets the icon; without the file they keep the default one.
    gtk_window_set_default_icon_from_file(window_icon_file().c_str(), nullptr);

#ifdef KES_DESKTOP_DEV_SERVER
    gtk::ShellOptions options{std::string(dev_server_origin), launch.automation};
#else
    gtk::ShellOptions options{std::string(app_origin), launch.automation};
#endif

    // Nothing of the pages is kept on disk: they only use session storage.
    WebKitWebContext* context = webkit_web_context_new_ephemeral();
    // The context owns the asset server: pages may still ask while it lives.
    webkit_web_context_register_uri_scheme(context, std::string(app_scheme).c_str(), serve_asset,
                                           new AssetServer{ui_assets_dir()},
                                           [](gpointer data) { delete static_cast<AssetServer*>(data); });
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    // A secure context (for crypto.randomUUID) whose module scripts load like https.
    webkit_security_manager_register_uri_scheme_as_secure(security, std::string(app_scheme).c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, std::string(app_scheme).c_str());

    auto shell = std::make_unique<ShellGtk>(context, std::move(options), launch.bench_first_load);
    if (launch.automation) {
        webkit_web_context_set_automation_allowed(context, TRUE);
        g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), &shell->gtk_windows());
    }
    return shell;
}

}  // namespace kes::desktop
