/*
 * Answers a request for suggested descriptions with templates alone. All selected entries and
 * sessions are loaded before any text is built; the entries then share one combined suggestion,
 * while each session gets its own. General warnings belong to the reply, and warnings about
 * removed text go with the suggestion concerned.
 */
#include "services/descriptions.h"

#include "services/description_text.h"
#include "storage/entry_store.h"
#include "storage/session_store.h"

namespace kes::server::descriptions {
namespace {

constexpr const char* kRemovedWarning = "Links, keys or credentials were removed from the source text.";

Json suggestion(const std::string& description, const std::vector<std::string>& source_ids, Json warnings) {
    return {{"description", description}, {"sourceIds", source_ids}, {"warnings", std::move(warnings)}};
}

std::string left_out_sentence(std::size_t count) {
    return count == 1 ? "1 selected entry has no description and was left out."
                      : std::to_string(count) + " selected entries have no description and were left out.";
}

}  // namespace

Outcome<Json> suggest(db::Connection& db, const std::string& ws, const Request& request) {
    // Load everything first, so an unknown id fails the request before any text is built.
    std::vector<std::string> notes;
    for (const auto& id : request.entry_ids) {
        auto entry = store::find_entry(db, ws, id);
        if (!entry) return not_found("This time entry was not found.");
        // One note is pushed per id, blank ones included, so a note's index is also the index of
        // its entry id.
        notes.push_back(entry->description);  // never the private note
    }
    std::vector<store::SessionRow> sessions;
    for (const auto& id : request.session_ids) {
        auto session = store::find_session(db, ws, id);
        if (!session) return not_found("This session was not found.");
        sessions.push_back(std::move(*session));
    }

    Json warnings = Json::array();
    // No AI provider is configured on this server; the template answers instead.
    if (request.use_ai) {
        warnings.push_back("AI drafting is not configured on this server, so nothing was shared. "
                           "These are template suggestions.");
    }
    Json suggestions = Json::array();

    if (!notes.empty()) {
        const auto draft = describe_notes(notes, request.style);
        std::size_t without_text = 0;
        // Blankness is judged after redaction: a note holding only a link keeps its placeholder
        // and is not counted.
        for (const auto& note : notes) without_text += redact_text(note).text.empty() ? 1 : 0;
        if (without_text > 0) warnings.push_back(left_out_sentence(without_text));
        if (draft.left_out_for_length) {
            warnings.push_back("Some notes did not fit in 2,000 characters and were left out.");
        }
        // The reply still succeeds in this case, but without a suggestion for the entries.
        if (draft.used.empty()) {
            warnings.push_back("None of the selected entries has a description to build on.");
        } else {
            std::vector<std::string> ids;
            // With ids a, b, c and `used` holding 0 and 2, the sources are a and c.
            for (auto i : draft.used) ids.push_back(request.entry_ids[i]);
            Json own = Json::array();
            if (draft.removed) own.push_back(kRemovedWarning);
            suggestions.push_back(suggestion(draft.description, ids, std::move(own)));
        }
    }

    for (const auto& s : sessions) {
        Json own = Json::array();
        const auto note = redact_text(s.description);
        // Checks the text that `describe_branch` will really use: the note unless it is blank,
        // otherwise the branch. A key in the branch name raises no warning when a note takes its
        // place.
        if (note.text.empty() ? redact_text(s.branch).removed : note.removed) own.push_back(kRemovedWarning);
        suggestions.push_back(suggestion(describe_branch(s.branch, request.style, s.description), {s.id}, std::move(own)));
    }

    return Json{{"provider", "template"}, {"warnings", std::move(warnings)}, {"suggestions", std::move(suggestions)}};
}

}  // namespace kes::server::descriptions
