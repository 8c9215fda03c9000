/*
 * Builds labelled GTK windows around web views and carries calls from their pages to the
 * dispatcher and the answers back. A page's message reaches on_message, which checks the sender
 * and the shape of the call before dispatching; the answer is posted to the main loop and returned
 * through the kept reply object. The map of open windows drives everything else: create refuses a
 * label it holds, lookups read it, and the destroy handler removes entries and quits the loop once
 * it is empty. Signal handlers keep raw pointers to this object and its origin string, so it must
 * outlive its windows.
 */
#include "windows_gtk.h"

#include <string>

#include "main_loop_gtk.h"
#include "web_content.h"

namespace kes::desktop::gtk {

namespace {

// Painted behind the page by the web view; the CSS colour #151715 set on the window in create is
// the same value, so change both together.
constexpr GdkRGBA app_background{0x15 / 255.0, 0x17 / 255.0, 0x15 / 255.0, 1.0};

// A navigation inside an application window must stay on the application's
// pages; links leave only through open_url. New windows are never opened.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
    // Other decisions, such as how to treat a response, return FALSE and fall through to WebKit's
    // default handling.
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        return FALSE;
    }
    auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const auto* origin = static_cast<const std::string*>(data);
    // The null test must precede is_app_url, which takes the address as text.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION || uri == nullptr || !is_app_url(uri, *origin)) {
        webkit_policy_decision_ignore(decision);
        // TRUE ends the signal emission, so WebKit's default handler cannot act on a decision
        // already ignored.
        return TRUE;
    }
    return FALSE;
}

void reply_with(WebKitScriptMessageReply* reply, JSCContext* context, const Answer& answer) {
    auto payload = answer ? Json{{"ok", *answer}} : Json{{"error", answer.error()}};
    // With the default strict handler, dump throws on invalid UTF-8; replace substitutes U+FFFD,
    // so the page still gets an answer.
    auto text = payload.dump(-1, ' ', false, Json::error_handler_t::replace);
    JSCValue* value = jsc_value_new_from_json(context, text.c_str());
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
}

// The message signal comes from the content manager and doesn't name the view, so this pairs the
// two for the handler. The signal closure owns it and deletes it when the handler is disconnected.
struct MessageTarget {
    WindowsGtk* windows;
    WebKitWebView* view;
};

}  // namespace

WindowsGtk::WindowsGtk(WebKitWebContext* context, ShellOptions options)
    : context_(context), options_(std::move(options)) {}

WebKitWebView* WindowsGtk::make_view(WebKitWebView* related) {
    WebKitUserContentManager* manager = webkit_user_content_manager_new();
    // The marker and the channel exist only on the application's own pages.
    std::string allowed = options_.origin + "/*";
    // WebKit reads this list up to the null entry, so the terminator must stay last.
    const char* allow_list[] = {allowed.c_str(), nullptr};
    WebKitUserScript* script =
        webkit_user_script_new(std::string(bridge_script()).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);

    // A view related to another shares its web process (and so its context):
    // the timer window costs no second web process beside the main window.
    auto* view = WEBKIT_WEB_VIEW(
        related != nullptr
            ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "user-content-manager", manager,
                           "is-controlled-by-automation", options_.automation ? TRUE : FALSE, nullptr)
            : g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager", manager,
                           "is-controlled-by-automation", options_.automation ? TRUE : FALSE, nullptr));
    g_object_unref(manager);  // the view holds it

    auto* target = new MessageTarget{this, view};
    // The handler is connected before the channel is registered, so no message can arrive unheard.
    // Returning TRUE tells WebKit that the reply will be given, possibly after the handler has
    // returned.
    g_signal_connect_data(
        manager, "script-message-with-reply-received::kestrum",
        G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
            auto* t = static_cast<MessageTarget*>(data);
            t->windows->on_message(t->view, value, reply);
            return TRUE;
        }),
        target, [](gpointer data, GClosure*) { delete static_cast<MessageTarget*>(data); }, GConnectFlags{});
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, "kestrum", nullptr);

    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &options_.origin);
    return view;
}

void WindowsGtk::on_message(WebKitWebView* view, JSCValue* value, WebKitScriptMessageReply* reply) {
    JSCContext* context = jsc_value_get_context(value);
    const char* page = webkit_web_view_get_uri(view);
    // Calls are accepted only from the application's own pages.
    if (page == nullptr || !is_app_url(page, options_.origin) || dispatcher_ == nullptr) {
        // Refusals are answered too, so the page's pending call settles instead of waiting.
        reply_with(reply, context, fail("Native commands are only available to the application's pages"));
        return;
    }
    Json call;
    if (jsc_value_is_string(value)) {
        gchar* text = jsc_value_to_string(value);
        // Parsing with exceptions off turns bad text into a discarded value. That value, like the
        // null left by a non-string message, fails the is_object test below.
        call = Json::parse(text, nullptr, false);
        g_free(text);
    }
    if (!call.is_object() || !call.contains("command") || !call["command"].is_string()) {
        reply_with(reply, context, fail("Malformed native call"));
        return;
    }
    // The answer may come after this handler returns, when WebKit's own references may be gone.
    // These two references keep the reply and its context alive; the posted task releases them
    // after replying, so the dispatcher must answer exactly once.
    webkit_script_message_reply_ref(reply);
    g_object_ref(context);
    dispatcher_->dispatch(call["command"].get<std::string>(), call.value("args", Json::object()),
                          [reply, context](Answer answer) {
                              // The answer may arrive on another thread, while the JavaScript and
                              // reply objects belong to the main one.
                              post_to_main([reply, context, answer = std::move(answer)] {
                                  reply_with(reply, context, answer);
                                  webkit_script_message_reply_unref(reply);
                                  g_object_unref(context);
                              });
                          });
}

bool WindowsGtk::create(const WindowSpec& config) {
    if (windows_.contains(config.label)) {
        return false;  // at most one window per label
    }
    // The page starts loading (and the web process starting) before the window
    // is built around its view, so both run while GTK lays out the window.
    WebKitWebView* main_view = this->view("main");
    // While the main window itself is being built the lookup gives null, so its view takes the
    // shared context. A timer opened later finds the main view and joins its process.
    WebKitWebView* view = make_view(main_view);
    if (config.app_background) webkit_web_view_set_background_color(view, &app_background);
    webkit_web_view_load_uri(view, (options_.origin + config.path).c_str());

    auto* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_title(window, config.title.c_str());
    gtk_window_set_default_size(window, config.width, config.height);
    GdkGeometry hints{};
    hints.min_width = config.min_width;
    hints.min_height = config.min_height;
    gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
    gtk_window_set_keep_above(window, config.keep_above ? TRUE : FALSE);

    if (config.app_background) {
        auto* css = gtk_css_provider_new();
        gtk_css_provider_load_from_data(css, "window { background-color: #151715; }", -1, nullptr);
        gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(window)), GTK_STYLE_PROVIDER(css),
                                       GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        g_object_unref(css);
    }
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));

    // A page's window.close() closes its window like the title bar's button.
    g_signal_connect_swapped(view, "close", G_CALLBACK(gtk_widget_destroy), window);

    // Carries a copy of the label, since the spec passed to create is gone by the time the window
    // closes.
    struct Closing {
        WindowsGtk* windows;
        std::string label;
    };
    g_signal_connect_data(
        window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
            auto* closing = static_cast<Closing*>(data);
            // Erasing comes before the empty test and drops the pointers to the dying window, so
            // later lookups answer null. With main and timer open, closing main leaves one entry
            // and the loop runs on; closing the timer then quits it.
            closing->windows->windows_.erase(closing->label);
            if (closing->windows->windows_.empty()) {
                gtk_main_quit();  // the last window closed
            }
        }),
        new Closing{this, config.label}, [](gpointer data, GClosure*) { delete static_cast<Closing*>(data); },
        GConnectFlags{});

    windows_.emplace(config.label, Window{window, view});
    gtk_widget_show_all(GTK_WIDGET(window));
    return true;
}

bool WindowsGtk::open_main() {
    // The values fill WindowSpec by position: 1440 by 940 initially, at least 760 by 600, not kept
    // above others, with the dark background. Reordering the struct's fields would silently change
    // their meaning.
    return create({"main", "Kestrum", "/", 1440, 940, 760, 600, false, true});
}

WebKitWebView* WindowsGtk::view(const std::string& label) const {
    auto it = windows_.find(label);
    return it == windows_.end() ? nullptr : it->second.view;
}

GtkWindow* WindowsGtk::window(const std::string& label) const {
    auto it = windows_.find(label);
    return it == windows_.end() ? nullptr : it->second.window;
}

bool WindowsGtk::exists(std::string_view label) {
    // The map has no lock; running each lookup on the main loop keeps it to one thread.
    return run_on_main<bool>([this, label = std::string(label)] { return windows_.contains(label); });
}

bool WindowsGtk::show(std::string_view label) {
    return run_on_main<bool>([this, label = std::string(label)] {
        auto* found = window(label);
        if (found == nullptr) return false;
        gtk_widget_show(GTK_WIDGET(found));
        return true;
    });
}

bool WindowsGtk::focus(std::string_view label) {
    return run_on_main<bool>([this, label = std::string(label)] {
        auto* found = window(label);
        if (found == nullptr) return false;
        gtk_window_present(found);
        return true;
    });
}

bool WindowsGtk::open_timer() {
    // A second call while the timer is open returns false from create's label check and leaves the
    // existing window untouched.
    return run_on_main<bool>(
        [this] { return create({"timer", "Kestrum \u00B7 Timer", "/timer", 480, 460, 360, 380, true, false}); });
}

}  // namespace kes::desktop::gtk
