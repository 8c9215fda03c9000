// The per-user data folder: $XDG_DATA_HOME, or its default ~/.local/share.
#include <glib.h>

#include "platform/user_data.h"

namespace kes::desktop {

std::optional<std::filesystem::path> user_data_dir() {
    const gchar* folder = g_get_user_data_dir();
    // Both null and an empty string become nullopt, so callers never append to an empty path and
    // get one relative to the working directory.
    if (folder == nullptr || *folder == '\0') return std::nullopt;
    return std::filesystem::path(folder);
}

}  // namespace kes::desktop

namespace kes::desktop {

namespace {

std::filesystem::path executable_dir() {
    std::error_code error;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    // A failed link read yields "." instead of throwing; otherwise /opt/k/bin/app gives
    // /opt/k/bin, making the assets folder /opt/k/bin/ui.
    return error ? std::filesystem::path(".") : exe.parent_path();
}

}  // namespace

std::filesystem::path ui_assets_dir() { return executable_dir() / "ui"; }

std::filesystem::path window_icon_file() { return executable_dir() / "icons" / "icon.png"; }

}  // namespace kes::desktop
