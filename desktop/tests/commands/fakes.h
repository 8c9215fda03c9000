#pragma once
// Fakes for the platform side of the command layer: scripted dialogs, a window
// list, a recording URL opener and a fixed environment.

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "kes/client.h"
#include "services.h"

namespace kes::desktop::testing {

// A client whose server is never reached, with a keychain in memory.
inline Client offline_client() {
    ClientOptions options;
    options.keychain = std::make_shared<MemoryKeychain>();
    return *Client::create("https://127.0.0.1:9", "http://localhost:1420", options);
}

class FakeDialogs final : public Dialogs {
public:
    // What the next folder picker answers (empty: cancelled), and an action run
    // while it is "open" (to change state behind the command's back).
    std::optional<std::filesystem::path> folder;
    std::function<void()> while_open;
    std::optional<std::filesystem::path> save_file;

    std::vector<std::string> titles;  // of every dialog shown
    std::string suggested_name, filter_name, extension;

    std::optional<std::filesystem::path> choose_folder(std::string_view title) override {
        std::lock_guard lock(mutex_);
        titles.emplace_back(title);
        if (while_open) while_open();
        return folder;
    }
    std::optional<std::filesystem::path> choose_save_file(std::string_view suggested, std::string_view filter,
                                                          std::string_view ext) override {
        std::lock_guard lock(mutex_);
        titles.emplace_back("save");
        suggested_name = suggested;
        filter_name = filter;
        extension = ext;
        return save_file;
    }

private:
    std::mutex mutex_;
};

class FakeUrlOpener final : public UrlOpener {
public:
    bool works = true;
    std::vector<std::string> opened;
    bool open_url(const std::string& url) override {
        if (!works) return false;
        opened.push_back(url);
        return true;
    }
};

class FakeWindows final : public Windows {
public:
    std::set<std::string> open;
    bool can_show = true, can_focus = true, can_create = true;
    std::vector<std::string> calls;

    bool exists(std::string_view label) override { return record("exists", label), open.contains(std::string(label)); }
    bool show(std::string_view label) override { return record("show", label), can_show; }
    bool focus(std::string_view label) override { return record("focus", label), can_focus; }
    bool open_timer() override {
        record("create", "timer");
        if (!can_create || open.contains("timer")) return false;
        open.insert("timer");
        return true;
    }

private:
    void record(std::string_view what, std::string_view label) {
        std::lock_guard lock(mutex_);
        calls.push_back(std::string(what) + " " + std::string(label));
    }
    std::mutex mutex_;
};

class FakeEnvironment final : public Environment {
public:
    std::map<std::string, std::string> values;
    std::optional<std::string> get(const std::string& name) const override {
        auto it = values.find(name);
        if (it == values.end()) return std::nullopt;
        return it->second;
    }
};

}  // namespace kes::desktop::testing
