// The yardstick of the desktop bench: a bare GTK window with one WebKitGTK
// view loading a one-line page, and nothing of Kestrum. With
// --bench-first-load it prints when the page was committed and loaded (as the
// program does) and quits; otherwise it stays idle until killed.
#include <chrono>
#include <cstdio>
#include <string_view>

#include <webkit2/webkit2.h>

namespace {

void print_time(const char* label) {
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    std::printf("%s %lld\n", label,
                static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count()));
    std::fflush(stdout);
}

void report_load_and_quit(WebKitWebView*, WebKitLoadEvent event, gpointer) {
    if (event == WEBKIT_LOAD_COMMITTED) print_time("committed-at-ns");
    if (event != WEBKIT_LOAD_FINISHED) return;
    print_time("loaded-at-ns");
    gtk_main_quit();
}

}  // namespace

int main(int argc, char** argv) {
    bool first_load = false;
    for (int i = 1; i < argc; ++i) first_load = first_load || std::string_view(argv[i]) == "--bench-first-load";
    gtk_init(&argc, &argv);
    auto* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_default_size(window, 1440, 940);
    WebKitWebContext* context = webkit_web_context_new_ephemeral();
    auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context));
    if (first_load) g_signal_connect(view, "load-changed", G_CALLBACK(report_load_and_quit), nullptr);
    webkit_web_view_load_html(view, "<!doctype html><p>Hello.</p>", nullptr);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_widget_show_all(GTK_WIDGET(window));
    gtk_main();
    g_object_unref(context);
    return 0;
}
