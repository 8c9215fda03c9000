#pragma once
// What the command layer needs from the platform, as small interfaces so the
// commands run with fakes in tests and with GTK in the program. Implementations
// marshal GUI work onto the main loop themselves.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kes::desktop {

// Native dialogs. Called from a worker thread; each call blocks that worker (never
// the main loop) until the user chose or cancelled. Empty means cancelled.
class Dialogs {
public:
    virtual ~Dialogs() = default;
    [[nodiscard]] virtual std::optional<std::filesystem::path> choose_folder(std::string_view title) = 0;
    // A save dialog with one file-type filter.
    [[nodiscard]] virtual std::optional<std::filesystem::path> choose_save_file(std::string_view suggested_name,
                                                                                std::string_view filter_name,
                                                                                std::string_view extension) = 0;
};

// The operating system's service that opens a URL with its default handler.
// Main thread. False when the opening could not be requested.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    [[nodiscard]] virtual bool open_url(const std::string& url) = 0;
};

// Application windows looked up by label. Called from a worker thread; each
// operation runs on the main loop and the caller waits for its outcome.
class Windows {
public:
    virtual ~Windows() = default;
    [[nodiscard]] virtual bool exists(std::string_view label) = 0;
    [[nodiscard]] virtual bool show(std::string_view label) = 0;
    [[nodiscard]] virtual bool focus(std::string_view label) = 0;
    // Creates the compact timer window; false when it cannot be created, also
    // when a window with its label exists already.
    [[nodiscard]] virtual bool open_timer() = 0;
};

// Environment variables, read at every use. A value that is not valid UTF-8
// counts as unset. Thread-safe.
class Environment {
public:
    virtual ~Environment() = default;
    [[nodiscard]] virtual std::optional<std::string> get(const std::string& name) const = 0;
};

// The process environment.
class ProcessEnvironment final : public Environment {
public:
    [[nodiscard]] std::optional<std::string> get(const std::string& name) const override;
};

struct Services {
    Dialogs& dialogs;
    UrlOpener& urls;
    Windows& windows;
    const Environment& environment;
};

}  // namespace kes::desktop
