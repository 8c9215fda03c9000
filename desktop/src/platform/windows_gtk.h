#pragma once
// The application's windows on GTK 3 + WebKitGTK: each shows the built-in UI in a
// web view with the desktop bridge, refuses navigation away from the app's pages,
// and is found by its label. The program ends when the last window closes.
// Main thread only, except the `Windows` operations, which marshal themselves.

#include <functional>
#include <map>
#include <string>

#include <webkit2/webkit2.h>

#include "dispatcher.h"
#include "services.h"

namespace kes::desktop::gtk {

struct ShellOptions {
    std::string origin;    // the origin the windows load (app scheme or dev server)
    bool automation = false;
};

class WindowsGtk final : public Windows {
public:
    WindowsGtk(WebKitWebContext* context, ShellOptions options);
    WindowsGtk(const WindowsGtk&) = delete;
    WindowsGtk& operator=(const WindowsGtk&) = delete;

    // Set once the dispatcher exists; calls arriving before are refused.
    void set_dispatcher(Dispatcher* dispatcher) { dispatcher_ = dispatcher; }

    // Main thread. Creates the main window; false when it cannot.
    bool open_main();
    [[nodiscard]] WebKitWebView* view(const std::string& label) const;
    [[nodiscard]] GtkWindow* window(const std::string& label) const;

    bool exists(std::string_view label) override;
    bool show(std::string_view label) override;
    bool focus(std::string_view label) override;
    bool open_timer() override;

private:
    struct WindowSpec {
        std::string label, title, path;
        int width, height, min_width, min_height;
        bool keep_above, app_background;
    };
    struct Window {
        GtkWindow* window;
        WebKitWebView* view;
    };

    bool create(const WindowSpec& config);
    // A new view with the desktop bridge; `related` (when not null) is the view
    // whose web process it shares.
    WebKitWebView* make_view(WebKitWebView* related);
    void on_message(WebKitWebView* view, JSCValue* value, WebKitScriptMessageReply* reply);

    WebKitWebContext* context_;
    ShellOptions options_;
    Dispatcher* dispatcher_ = nullptr;
    std::map<std::string, Window, std::less<>> windows_;
};

}  // namespace kes::desktop::gtk
