/*
 * Builds description suggestions from saved entry and session texts, either with templates or with
 * an AI provider's answers. `suggest` loads every selected record first, so an unknown id ends the
 * request before anything is built or sent. The AI path runs only when the request asks for it,
 * the server has settings, the workspace allows it and sharing was confirmed. A request that asks
 * for AI but misses one of the other conditions, or whose AI call fails, falls back to the
 * template reply with a warning saying why. Both paths tie notes to entries by position, so notes
 * and `entry_ids` must stay in the same order.
 */
#include "services/descriptions.h"

#include "services/description_text.h"
#include "storage/accounts_store.h"
#include "storage/entry_store.h"
#include "storage/session_store.h"

namespace kes::server::descriptions {
namespace {

constexpr const char* kRemovedWarning = "Links, keys or credentials were removed from the source text.";
constexpr std::size_t kMaxDescription = 2000;

Json suggestion(const std::string& description, const std::vector<std::string>& source_ids, Json warnings) {
    return {{"description", description}, {"sourceIds", source_ids}, {"warnings", std::move(warnings)}};
}

std::string left_out_sentence(std::size_t count) {
    return count == 1 ? "1 selected entry has no description and was left out."
                      : std::to_string(count) + " selected entries have no description and were left out.";
}

// `why` has to end as a full sentence, because the closing sentence is appended straight after it.
std::string template_note(const std::string& why) { return why + " These are template suggestions."; }

// What the request selected, loaded before anything is built or shared.
struct Sources {
    std::vector<std::string> notes;  // the entries' client-facing descriptions, never their private notes
    std::vector<store::SessionRow> sessions;
};

// Keeps one note per entry id, in request order and with blank ones included, so note `i` belongs
// to `request.entry_ids[i]`. Skipping a blank note here would shift the ids of later suggestions.
// The first id not found fails the whole request.
Outcome<Sources> load(db::Connection& db, const std::string& ws, const Request& request) {
    Sources s;
    for (const auto& id : request.entry_ids) {
        auto entry = store::find_entry(db, ws, id);
        if (!entry) return not_found("This time entry was not found.");
        s.notes.push_back(entry->description);
    }
    for (const auto& id : request.session_ids) {
        auto session = store::find_session(db, ws, id);
        if (!session) return not_found("This session was not found.");
        s.sessions.push_back(std::move(*session));
    }
    return s;
}

Json template_reply(const Sources& s, const Request& request, Json warnings) {
    Json suggestions = Json::array();
    if (!s.notes.empty()) {
        const auto draft = describe_notes(s.notes, request.style);
        std::size_t without_text = 0;
        // Counts the entries whose text is empty once redacted, which is separate from notes
        // skipped as repeats: for "Fix login", "" and "Fix login" the warning speaks of one entry,
        // not two.
        for (const auto& note : s.notes) without_text += redact_text(note).text.empty() ? 1 : 0;
        if (without_text > 0) warnings.push_back(left_out_sentence(without_text));
        if (draft.left_out_for_length) {
            warnings.push_back("Some notes did not fit in 2,000 characters and were left out.");
        }
        if (draft.used.empty()) {
            warnings.push_back("None of the selected entries has a description to build on.");
        } else {
            std::vector<std::string> ids;
            // `used` holds positions in `s.notes`, which are also positions in `entry_ids`;
            // entries that added nothing to the text are therefore not named as its sources.
            for (auto i : draft.used) ids.push_back(request.entry_ids[i]);
            Json own = Json::array();
            if (draft.removed) own.push_back(kRemovedWarning);
            suggestions.push_back(suggestion(draft.description, ids, std::move(own)));
        }
    }
    for (const auto& session : s.sessions) {
        Json own = Json::array();
        const auto note = redact_text(session.description);
        // The warning follows the text that `describe_branch` builds on: the session's note when
        // it has one after redaction, otherwise the branch name.
        if (note.text.empty() ? redact_text(session.branch).removed : note.removed) own.push_back(kRemovedWarning);
        suggestions.push_back(suggestion(describe_branch(session.branch, request.style, session.description),
                                         {session.id}, std::move(own)));
    }
    return Json{{"provider", "template"}, {"warnings", std::move(warnings)}, {"suggestions", std::move(suggestions)}};
}

std::string instructions(const std::string& style) {
    return "You write one client-facing invoice line description from a freelancer's reviewed work notes. "
           "Write in a " +
           style +
           " style, in plain sentences, at most 2,000 characters. Use only what the notes say; never add work, "
           "amounts, dates or names they do not contain. Answer with the description alone.";
}

// The model's text as a suggestion: redacted again, since a model can echo or invent a link or a key.
kes::Result<Redacted> ask(const ai::AiSettings& settings, const std::string& style, const std::vector<std::string>& notes) {
    std::string user = "Reviewed work notes:";
    for (const auto& note : notes) user += "\n- " + note;
    auto answer = ai::complete(settings, instructions(style), user);
    if (!answer) return kes::fail(answer.error());
    auto text = redact_text(*answer);
    if (text.text.size() > kMaxDescription) text.text.resize(kMaxDescription);
    // Checked after redaction, so an answer that redacts to nothing counts as a failure and leads
    // to the template reply instead of an empty suggestion.
    if (text.text.empty()) return kes::fail("The AI provider answered with no text.");
    return text;
}

// Only the selected, saved descriptions leave the server, redacted; never
// paths, branches, clients, rates, amounts or durations.
kes::Result<Json> ai_reply(const ai::AiSettings& settings, const Sources& s, const Request& request) {
    Json warnings = Json::array();
    Json suggestions = Json::array();
    if (!s.notes.empty()) {
        std::vector<std::string> shared;
        std::vector<std::string> ids;
        bool removed = false;
        for (std::size_t i = 0; i < s.notes.size(); ++i) {
            auto note = redact_text(s.notes[i]);
            // Blank notes are skipped together with their ids, which keeps `shared` and `ids` the
            // same length and leaves those entries out of the sources.
            if (note.text.empty()) continue;
            removed = removed || note.removed;
            shared.push_back(std::move(note.text));
            ids.push_back(request.entry_ids[i]);
        }
        // With three notes of which one is blank, `shared` holds two and the warning reports 3 - 2
        // = 1 entry. If all are blank, the provider is not called for entries and this warning is
        // all they add.
        if (shared.size() < s.notes.size()) warnings.push_back(left_out_sentence(s.notes.size() - shared.size()));
        if (!shared.empty()) {
            auto drafted = ask(settings, request.style, shared);
            if (!drafted) return kes::fail(drafted.error());
            Json own = Json::array();
            if (removed || drafted->removed) own.push_back(kRemovedWarning);
            suggestions.push_back(suggestion(drafted->text, ids, std::move(own)));
        }
    }
    for (const auto& session : s.sessions) {
        const auto note = redact_text(session.description);
        if (note.text.empty()) {
            Json own = Json::array({"This session has no saved description, so nothing was shared for it; this is "
                                    "the template."});
            // The note is passed as an empty string because it is already known to be blank, so
            // the sentence comes from the branch, built on the server without a provider call.
            suggestions.push_back(
                suggestion(describe_branch(session.branch, request.style, ""), {session.id}, std::move(own)));
            continue;
        }
        auto drafted = ask(settings, request.style, {note.text});
        if (!drafted) return kes::fail(drafted.error());
        Json own = Json::array();
        if (note.removed || drafted->removed) own.push_back(kRemovedWarning);
        suggestions.push_back(suggestion(drafted->text, {session.id}, std::move(own)));
    }
    return Json{{"provider", "openai"}, {"warnings", std::move(warnings)}, {"suggestions", std::move(suggestions)}};
}

}  // namespace

Outcome<Json> suggest(db::Connection& db, const std::string& ws, const Request& request,
                      const std::optional<ai::AiSettings>& ai) {
    auto sources = load(db, ws, request);
    if (!sources) return std::unexpected(sources.error());
    Json warnings = Json::array();
    if (!request.use_ai) return template_reply(*sources, request, std::move(warnings));

    // The checks run from server to workspace to caller, and the first one that fails gives the
    // only warning about AI. Each leaves `warnings` filled for the template reply at the end.
    const auto workspace = store::find_workspace(db, ws);
    if (!ai) {
        warnings.push_back(template_note("AI drafting is not configured on this server, so nothing was shared."));
    } else if (!workspace || !workspace->ai_enabled) {
        warnings.push_back(template_note("AI drafting is off in this workspace's settings, so nothing was shared."));
    } else if (!request.confirmed_sharing) {
        warnings.push_back(template_note("Sharing with the AI provider was not confirmed, so nothing was shared."));
    } else {
        auto drafted = ai_reply(*ai, *sources, request);
        if (drafted) return std::move(*drafted);
        warnings.push_back(template_note(drafted.error() + " No AI suggestions were made."));
    }
    return template_reply(*sources, request, std::move(warnings));
}

}  // namespace kes::server::descriptions
