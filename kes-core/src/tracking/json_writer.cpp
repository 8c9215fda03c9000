/*
 * Writes tracking records as compact JSON by appending to one string in a fixed key order. The
 * overloads nest on that same string: a tracker appends its repositories, sessions and settings,
 * and a session appends its evidence. Only text can make writing fail, when it is not valid UTF-8.
 * The string then keeps what was appended so far, so a caller must discard it or cut it back. The
 * key names have to agree with those the JSON reader requires.
 */
#include <charconv>
#include <unordered_set>

#include "json_scan.h"
#include "kes/json_string.h"
#include "kes/text.h"
#include "kes/tracking/json.h"

namespace kes::tracking {
namespace {

// Keeps nothing but a reference to the output, so nested calls can each make their own Writer on
// the same string and their pieces stay in order.
class Writer {
public:
    explicit Writer(std::string& out) : out_(out) {}

    void raw(std::string_view text) { out_.append(text); }

    void number(std::uint64_t value) {
        // The largest 64-bit value, 18446744073709551615, has exactly 20 digits, so the conversion
        // always fits and its error code need not be looked at.
        char digits[20];
        auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        out_.append(digits, end);
    }

    [[nodiscard]] bool string(std::string_view text) {
        // When the plain run covers the whole text, nothing needs escaping or checking and it is
        // copied between quotes. Otherwise the full text is validated before anything is appended,
        // so a refused text adds nothing itself.
        std::size_t plain = json::plain_run(text.data(), text.data() + text.size());
        if (plain == text.size()) {
            out_ += '"';
            out_.append(text);
            out_ += '"';
            return true;
        }
        if (!is_valid_utf8(text)) return false;
        append_json_string(out_, text);
        return true;
    }

    [[nodiscard]] bool optional_string(const std::optional<std::string>& text) {
        // An absent value is written as null instead of leaving the key out, which the reader
        // turns back into an empty optional. An empty string stays distinct as a pair of quotes.
        if (!text) {
            raw("null");
            return true;
        }
        return string(*text);
    }

    void optional_number(const std::optional<std::uint64_t>& value) {
        if (value) number(*value);
        else raw("null");
    }

private:
    std::string& out_;
};

Result<void> encode_failure() { return fail(std::string(encode_failure_message)); }

}  // namespace

Result<void> append_json(std::string& out, const Evidence& evidence) {
    Writer w(out);
    w.raw("{\"at\":");
    w.number(evidence.at);
    w.raw(",\"kind\":");
    if (!w.string(evidence.kind)) return encode_failure();
    w.raw(",\"detail\":");
    if (!w.string(evidence.detail)) return encode_failure();
    w.raw("}");
    return {};
}

// Holds only numbers and so cannot fail; it returns a Result to be used like the other overloads.
Result<void> append_json(std::string& out, const Settings& settings) {
    Writer w(out);
    w.raw("{\"idleSeconds\":");
    w.number(settings.idle_seconds);
    w.raw(",\"mergeSeconds\":");
    w.number(settings.merge_seconds);
    w.raw(",\"minimumSeconds\":");
    w.number(settings.minimum_seconds);
    w.raw("}");
    return {};
}

Result<void> append_json(std::string& out, const Session& session) {
    Writer w(out);
    w.raw("{\"id\":");
    if (!w.string(session.id)) return encode_failure();
    w.raw(",\"repositoryId\":");
    if (!w.string(session.repository_id)) return encode_failure();
    w.raw(",\"branch\":");
    if (!w.string(session.branch)) return encode_failure();
    w.raw(",\"startedAt\":");
    w.number(session.started_at);
    w.raw(",\"endedAt\":");
    w.number(session.ended_at);
    w.raw(",\"inferredSeconds\":");
    w.number(session.inferred_seconds);
    w.raw(",\"evidence\":[");
    for (std::size_t i = 0; i < session.evidence.size(); ++i) {
        if (i > 0) w.raw(",");
        // The entry goes to the same string that w refers to, so it lands right behind the comma
        // just written.
        if (auto written = append_json(out, session.evidence[i]); !written) return written;
    }
    w.raw("],\"state\":");
    if (!w.string(session.state)) return encode_failure();
    w.raw("}");
    return {};
}

Result<void> append_json(std::string& out, const Repository& repository) {
    Writer w(out);
    // Once a text fails, the short circuit skips all later ones while keys and punctuation are
    // still appended. The broken output does not matter, as the single test at the end reports the
    // failure.
    bool ok = true;
    w.raw("{\"id\":");
    ok = ok && w.string(repository.id);
    w.raw(",\"workspaceId\":");
    ok = ok && w.string(repository.workspace_id);
    w.raw(",\"serverId\":");
    ok = ok && w.optional_string(repository.server_id);
    w.raw(",\"identity\":");
    ok = ok && w.string(repository.identity);
    w.raw(",\"name\":");
    ok = ok && w.string(repository.name);
    w.raw(",\"path\":");
    ok = ok && w.string(repository.path);
    w.raw(",\"remote\":");
    ok = ok && w.optional_string(repository.remote);
    w.raw(",\"branch\":");
    ok = ok && w.string(repository.branch);
    w.raw(",\"defaultBranch\":");
    ok = ok && w.optional_string(repository.default_branch);
    w.raw(",\"mode\":");
    ok = ok && w.string(repository.mode);
    w.raw(",\"lastActivity\":");
    w.optional_number(repository.last_activity);
    w.raw(",\"error\":");
    ok = ok && w.optional_string(repository.error);
    w.raw(",\"fileId\":");
    ok = ok && w.string(repository.file_id);
    w.raw("}");
    if (!ok) return encode_failure();
    return {};
}

// Neither the repositories' baselines nor the time of the last observation is written, so these do
// not survive a save and reload.
Result<void> append_json(std::string& out, const Tracker& tracker) {
    Writer w(out);
    w.raw("{\"repositories\":[");
    for (std::size_t i = 0; i < tracker.repositories.size(); ++i) {
        if (i > 0) w.raw(",");
        if (auto written = append_json(out, tracker.repositories[i]); !written) return written;
    }
    w.raw("],\"sessions\":[");
    for (std::size_t i = 0; i < tracker.sessions.size(); ++i) {
        if (i > 0) w.raw(",");
        if (auto written = append_json(out, tracker.sessions[i]); !written) return written;
    }
    w.raw("],\"settings\":");
    if (auto written = append_json(out, tracker.settings); !written) return written;
    w.raw(",\"workspaces\":[");
    for (std::size_t i = 0; i < tracker.workspaces.size(); ++i) {
        if (i > 0) w.raw(",");
        if (!w.string(tracker.workspaces[i])) return encode_failure();
    }
    w.raw("]}");
    return {};
}

// Builds the view of one workspace: its repositories, their sessions and the settings shared by
// the whole tracker. An unknown id is no error and gives two empty lists followed by the settings.
Result<std::string> workspace_state_json(const Tracker& tracker, std::string_view workspace_id) {
    std::string out = "{\"repositories\":[";
    // Holds views into the tracker's ids, which stay valid because the tracker is not changed
    // here.
    std::unordered_set<std::string_view> listed;
    // A flag decides about the comma because entries are filtered: if index 0 is skipped and index
    // 1 is the first written, a test on the index would put a comma in front of it.
    bool first = true;
    for (const auto& repository : tracker.repositories) {
        if (repository.workspace_id != workspace_id) continue;
        listed.insert(repository.id);
        if (!first) out += ',';
        first = false;
        if (auto written = append_json(out, repository); !written) return fail(std::move(written.error()));
    }
    out += "],\"sessions\":[";
    first = true;
    for (const auto& session : tracker.sessions) {
        // Sessions are matched to the workspace through their repository, so the repository loop
        // must have filled the set first. A session whose repository is not listed is left out.
        if (!listed.contains(session.repository_id)) continue;
        if (!first) out += ',';
        first = false;
        if (auto written = append_json(out, session); !written) return fail(std::move(written.error()));
    }
    out += "],\"settings\":";
    if (auto written = append_json(out, tracker.settings); !written) return fail(std::move(written.error()));
    out += '}';
    return out;
}

}  // namespace kes::tracking
