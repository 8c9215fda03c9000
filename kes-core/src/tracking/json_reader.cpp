/*
 * Fills tracking records straight from JSON text. Each reader hands the cursor a callback that
 * compares the key, reads the value into the matching field and skips keys it does not know.
 * Required keys set bits in a Seen, and the record is refused if one is missing once the object
 * ends. The readers nest from tracker to repositories, sessions and evidence, passing failure up
 * as false until the two entry points turn it into a single error message.
 */
#include "json_cursor.h"
#include "kes/tracking/json.h"

namespace kes::tracking {
namespace {

using json::Cursor;

// Marks which required keys were seen; a record is complete when all are.
class Seen {
public:
    // Each required key owns one bit, and the mask is their sum. A repeated key sets the same bit
    // again, so it passes and its later value replaces the earlier one.
    explicit Seen(unsigned required) : required_(required) {}
    void mark(unsigned bit) { seen_ |= bit; }
    [[nodiscard]] bool complete() const { return (seen_ & required_) == required_; }

private:
    unsigned required_;
    unsigned seen_ = 0;
};

// Testing for null first is possible because a failed test leaves the value unread. The string is
// then created in place; if reading fails it may hold a partial text, but the whole record is
// given up.
bool optional_string(Cursor& c, std::optional<std::string>& out) {
    if (c.take_null()) {
        out.reset();
        return true;
    }
    out.emplace();
    return c.string(*out);
}

bool optional_integer(Cursor& c, std::optional<std::uint64_t>& out) {
    if (c.take_null()) {
        out.reset();
        return true;
    }
    out.emplace();
    return c.unsigned_integer(*out);
}

bool read_settings(Cursor& c, Settings& out) {
    Seen seen(0b111);
    bool ok = c.object([&](std::string_view key) {
        // The comma operator marks the key and then returns the result of the read. Marking first
        // does no harm, because a failed read stops the object and makes ok false.
        if (key == "idleSeconds") return seen.mark(1), c.unsigned_integer(out.idle_seconds);
        if (key == "mergeSeconds") return seen.mark(2), c.unsigned_integer(out.merge_seconds);
        if (key == "minimumSeconds") return seen.mark(4), c.unsigned_integer(out.minimum_seconds);
        return c.skip_value();
    });
    return ok && seen.complete();
}

bool read_evidence(Cursor& c, Evidence& out) {
    Seen seen(0b111);
    bool ok = c.object([&](std::string_view key) {
        if (key == "at") return seen.mark(1), c.unsigned_integer(out.at);
        if (key == "kind") return seen.mark(2), c.string(out.kind);
        if (key == "detail") return seen.mark(4), c.string(out.detail);
        return c.skip_value();
    });
    return ok && seen.complete();
}

bool read_session(Cursor& c, Session& out) {
    // All eight keys are required, with bits 1 to 128 adding up to 0xFF. Without "state" the sum
    // is only 0x7F and the session is refused.
    Seen seen(0xFF);
    bool ok = c.object([&](std::string_view key) {
        if (key == "id") return seen.mark(1), c.string(out.id);
        if (key == "repositoryId") return seen.mark(2), c.string(out.repository_id);
        if (key == "branch") return seen.mark(4), c.string(out.branch);
        if (key == "startedAt") return seen.mark(8), c.unsigned_integer(out.started_at);
        if (key == "endedAt") return seen.mark(16), c.unsigned_integer(out.ended_at);
        if (key == "inferredSeconds") return seen.mark(32), c.unsigned_integer(out.inferred_seconds);
        if (key == "evidence") {
            seen.mark(64);
            // Clearing first makes a repeated "evidence" key replace the list instead of extending
            // it.
            out.evidence.clear();
            // The reference from emplace_back is valid only until the next element is added. That
            // suffices, since each entry is read completely before the array asks for another.
            return c.array([&] { return read_evidence(c, out.evidence.emplace_back()); });
        }
        if (key == "state") return seen.mark(128), c.string(out.state);
        return c.skip_value();
    });
    return ok && seen.complete();
}

bool read_repository(Cursor& c, Repository& out) {
    // The nullable keys (server id, remote, default branch, last activity, error) may be missing.
    enum : unsigned { id = 1, workspace = 2, identity = 4, name = 8, path = 16, branch = 32, mode = 64, file_id = 128 };
    // The eight enum bits fill this mask, and nullable keys have none. The baseline is not among
    // the keys either, so the sample to compare against does not come from the store.
    Seen seen(0xFF);
    bool ok = c.object([&](std::string_view key) {
        if (key == "id") return seen.mark(id), c.string(out.id);
        if (key == "workspaceId") return seen.mark(workspace), c.string(out.workspace_id);
        if (key == "serverId") return optional_string(c, out.server_id);
        if (key == "identity") return seen.mark(identity), c.string(out.identity);
        if (key == "name") return seen.mark(name), c.string(out.name);
        if (key == "path") return seen.mark(path), c.string(out.path);
        if (key == "remote") return optional_string(c, out.remote);
        if (key == "branch") return seen.mark(branch), c.string(out.branch);
        if (key == "defaultBranch") return optional_string(c, out.default_branch);
        if (key == "mode") return seen.mark(mode), c.string(out.mode);
        if (key == "lastActivity") return optional_integer(c, out.last_activity);
        if (key == "error") return optional_string(c, out.error);
        if (key == "fileId") return seen.mark(file_id), c.string(out.file_id);
        return c.skip_value();
    });
    return ok && seen.complete();
}

bool read_tracker(Cursor& c, Tracker& out) {
    // "workspaces" came later than the rest, so older stores lack it.
    Seen seen(0b111);
    bool ok = c.object([&](std::string_view key) {
        if (key == "repositories") {
            seen.mark(1);
            out.repositories.clear();
            return c.array([&] { return read_repository(c, out.repositories.emplace_back()); });
        }
        if (key == "sessions") {
            seen.mark(2);
            out.sessions.clear();
            return c.array([&] { return read_session(c, out.sessions.emplace_back()); });
        }
        if (key == "settings") return seen.mark(4), read_settings(c, out.settings);
        if (key == "workspaces") {
            // Runs only if the key is present, so a store without it leaves the tracker's default
            // list in place.
            out.workspaces.clear();
            return c.array([&] { return c.string(out.workspaces.emplace_back()); });
        }
        return c.skip_value();
    });
    return ok && seen.complete();
}

}  // namespace

Result<Tracker> tracker_from_json(std::string_view text) {
    Tracker tracker;
    Cursor cursor(text);
    // The end test runs only after a successful read and refuses anything but white space behind
    // the closing brace. The tracker is local, so a half-filled one never reaches the caller.
    if (!read_tracker(cursor, tracker) || !cursor.at_end()) return fail(std::string(invalid_store_message));
    return tracker;
}

// Accepts the settings object on its own with the same strictness: all three values must be
// present, so this cannot serve for a partial update.
Result<Settings> settings_from_json(std::string_view text) {
    Settings settings;
    Cursor cursor(text);
    if (!read_settings(cursor, settings) || !cursor.at_end()) return fail(std::string(invalid_store_message));
    return settings;
}

}  // namespace kes::tracking
