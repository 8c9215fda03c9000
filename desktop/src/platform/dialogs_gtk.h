#pragma once
// Native folder pickers and the save dialog through GtkFileChooserNative (the
// desktop portal where one runs). Called from workers; the dialogs run on the
// main loop and only the calling worker waits.

#include <functional>

#include <gtk/gtk.h>

#include "services.h"

namespace kes::desktop::gtk {

class DialogsGtk final : public Dialogs {
public:
    // `parent` finds the window the dialogs belong to (may answer null).
    explicit DialogsGtk(std::function<GtkWindow*()> parent) : parent_(std::move(parent)) {}

    std::optional<std::filesystem::path> choose_folder(std::string_view title) override;
    std::optional<std::filesystem::path> choose_save_file(std::string_view suggested_name, std::string_view filter_name,
                                                          std::string_view extension) override;

private:
    std::function<GtkWindow*()> parent_;
};

class UrlOpenerGio final : public UrlOpener {
public:
    bool open_url(const std::string& url) override;
};

}  // namespace kes::desktop::gtk
