/*
 * Shows GTK's native file choosers for callers on worker threads, and opens links through GIO. A
 * chooser call posts the dialog's creation to the main loop and blocks on a future until the
 * response handler fulfils the promise. It must therefore not be called on the main thread: the
 * loop that delivers the response would be the one waiting. Links involve no such wait.
 */
#include "dialogs_gtk.h"

#include <future>
#include <memory>
#include <string>

#include "main_loop_gtk.h"

namespace kes::desktop::gtk {

namespace {

using Chosen = std::optional<std::filesystem::path>;

// Shows `dialog` (main thread) and fulfils `promise` when the user answers.
void show_and_answer(GtkFileChooserNative* dialog, std::shared_ptr<std::promise<Chosen>> promise) {
    // A signal carries only a raw pointer, so the shared promise travels in a heap box, which the
    // closure's destroy notifier deletes along with the handler.
    auto* pending = new std::shared_ptr<std::promise<Chosen>>(std::move(promise));
    g_signal_connect_data(
        dialog, "response", G_CALLBACK(+[](GtkNativeDialog* self, gint response, gpointer data) {
            auto& answer = *static_cast<std::shared_ptr<std::promise<Chosen>>*>(data);
            Chosen chosen;
            // Any other response, such as cancelling, leaves `chosen` empty but still sets the
            // promise, since the worker waits without a timeout.
            if (response == GTK_RESPONSE_ACCEPT) {
                if (gchar* file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(self))) {
                    chosen = std::filesystem::path(file);
                    g_free(file);
                }
            }
            answer->set_value(std::move(chosen));
            // Drops the reference from creation; no parent window owns a native dialog.
            g_object_unref(self);
        }),
        pending, [](gpointer data, GClosure*) { delete static_cast<std::shared_ptr<std::promise<Chosen>>*>(data); },
        GConnectFlags{});
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace

std::optional<std::filesystem::path> DialogsGtk::choose_folder(std::string_view title) {
    auto promise = std::make_shared<std::promise<Chosen>>();
    auto chosen = promise->get_future();
    post_to_main([this, promise, title = std::string(title)] {
        auto* dialog = gtk_file_chooser_native_new(title.c_str(), parent_(), GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER,
                                                   nullptr, nullptr);
        show_and_answer(dialog, promise);
    });
    return chosen.get();
}

std::optional<std::filesystem::path> DialogsGtk::choose_save_file(std::string_view suggested_name,
                                                                  std::string_view filter_name,
                                                                  std::string_view extension) {
    auto promise = std::make_shared<std::promise<Chosen>>();
    auto chosen = promise->get_future();
    // The strings are copied because GTK needs terminated text, which a string_view does not
    // promise; "csv" becomes the pattern "*.csv".
    post_to_main([this, promise, name = std::string(suggested_name), filter_name = std::string(filter_name),
                  pattern = "*." + std::string(extension)] {
        auto* dialog =
            gtk_file_chooser_native_new(nullptr, parent_(), GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
        auto* chooser = GTK_FILE_CHOOSER(dialog);
        gtk_file_chooser_set_current_name(chooser, name.c_str());
        // `export_csv` truncates the chosen file without asking, so this is where the user can
        // refuse to replace it.
        gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, filter_name.c_str());
        gtk_file_filter_add_pattern(filter, pattern.c_str());
        gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
        show_and_answer(dialog, promise);
    });
    return chosen.get();
}

bool UrlOpenerGio::open_url(const std::string& url) {
    GError* error = nullptr;
    // GIO's default-handler service, with the text exactly as the page gave it.
    gboolean opened = g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error);
    if (error != nullptr) g_error_free(error);
    return opened == TRUE;
}

}  // namespace kes::desktop::gtk
