/*
 * Turns stored review rows into JSON arrays, one object per row in the order given. Each list
 * starts as an empty array, so no rows give [] and not null. Optional columns pass through or_null
 * or timestamp_or_null, which keep the key in the object and write null when there is no value.
 * Nothing is read from the database here, so names that belong to other tables must already be in
 * the rows.
 */
#include "services/review_lists.h"

namespace kes::server {
namespace {

using Json = nlohmann::json;

// A default-built Json is null. The optional is unwrapped first, so T has to be a type that Json
// can be built from.
template <class T>
Json or_null(const std::optional<T>& v) {
    return v ? Json(*v) : Json();
}

Json timestamp_or_null(const std::optional<Seconds>& at) { return at ? Json(format_timestamp(*at)) : Json(); }

}  // namespace

Json repositories_json(const std::vector<store::RepositoryRow>& rows) {
    Json list = Json::array();
    for (const auto& r : rows) {
        // Built as an array from the start, so a repository without rules shows [] and not null.
        Json rules = Json::array();
        for (const auto& rule : r.rules) {
            // Rule keys are in camelCase (projectId) while the repository's own are in snake_case
            // (project_id); changing either spelling changes the reply's format.
            rules.push_back({{"pattern", rule.pattern},
                             {"projectId", or_null(rule.project_id)},
                             {"taskId", or_null(rule.task_id)},
                             {"billable", rule.billable}});
        }
        // A braced list whose elements are all pairs starting with a string becomes an object in
        // nlohmann::json, not an array. Keep each element a key and a value, or the row changes
        // its shape.
        list.push_back({{"id", r.id},
                        {"identity", r.identity},
                        {"alias", r.alias},
                        {"project_id", or_null(r.project_id)},
                        {"task_id", or_null(r.task_id)},
                        {"billable", r.billable},
                        {"tracking_enabled", r.tracking_enabled},
                        {"branch_rules", rules},
                        {"version", r.version}});
    }
    return list;
}

Json sessions_json(const std::vector<store::SessionView>& rows) {
    Json list = Json::array();
    for (const auto& row : rows) {
        // The session has the ids of its project and task. The client's id, the names, the alias
        // and the identity come from the view around it, so they are read from `row`.
        const auto& s = row.session;
        Json evidence = Json::array();
        for (const auto& e : s.evidence) {
            evidence.push_back({{"at", format_timestamp(e.at)}, {"kind", e.kind}, {"detail", e.detail}});
        }
        // The inferred and the adjusted seconds go out side by side. adjusted_seconds is null when
        // none is set, which keeps "not adjusted" apart from an adjustment to 0.
        list.push_back({{"id", s.id},
                        {"version", s.version},
                        {"status", s.status},
                        {"repository_id", s.repository_id},
                        {"alias", row.alias},
                        {"identity", row.identity},
                        {"branch", s.branch},
                        {"client_id", or_null(row.client_id)},
                        {"client_name", or_null(row.client_name)},
                        {"project_id", or_null(s.project_id)},
                        {"project_name", or_null(row.project_name)},
                        {"task_id", or_null(s.task_id)},
                        {"billable", s.billable},
                        {"description", s.description},
                        {"started_at", format_timestamp(s.started_at)},
                        {"ended_at", format_timestamp(s.ended_at)},
                        {"proposed_started_at", timestamp_or_null(s.proposed_started_at)},
                        {"inferred_seconds", s.inferred_seconds},
                        {"adjusted_seconds", or_null(s.adjusted_seconds)},
                        {"confidence", s.confidence},
                        {"reason", s.reason},
                        {"evidence", evidence},
                        {"time_entry_id", or_null(s.time_entry_id)},
                        {"approved_at", timestamp_or_null(s.approved_at)}});
    }
    return list;
}

Json suggestions_json(const std::vector<store::SuggestionRow>& rows) {
    Json list = Json::array();
    for (const auto& s : rows) {
        list.push_back({{"id", s.id},
                        {"status", s.status},
                        {"subject", or_null(s.subject)},
                        {"commit_ref", s.commit_ref},
                        {"reason", s.reason}});
    }
    return list;
}

Json notifications_json(const std::vector<store::NotificationRow>& rows) {
    Json list = Json::array();
    for (const auto& n : rows) {
        list.push_back(
            {{"id", n.id}, {"kind", n.kind}, {"title", n.title}, {"detail", n.detail}, {"target", n.target}});
    }
    return list;
}

Json closes_json(const std::vector<store::CloseRow>& rows) {
    Json list = Json::array();
    for (const auto& c : rows) {
        // The dates go out as stored, with no formatting here: settings::save_close has already
        // passed them through format_date.
        list.push_back({{"starts_on", c.starts_on}, {"ends_on", c.ends_on}, {"step", c.step}, {"notes", c.notes}});
    }
    return list;
}

}  // namespace kes::server
