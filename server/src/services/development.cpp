/*
 * Keeps linked repositories and the suggested work sessions reported for them, from arrival to
 * approval, change or deletion. A received session gets its project from the repository's branch
 * rules and a confidence from its evidence, and then waits as a suggestion. `approve` turns it
 * into a time entry, while `act` edits, splits, merges, discards or deletes it. Callers pass the
 * version they last saw, and a mismatch is refused so that one change does not overwrite another.
 * Functions that write open their own transaction and commit last, so an early return leaves
 * nothing half done.
 */
#include "services/development.h"

#include <algorithm>
#include <iterator>
#include <type_traits>
#include <variant>

#include "services/branch_rules.h"
#include "services/review_lists.h"
#include "services/work.h"
#include "storage/entry_store.h"
#include "storage/review_store.h"
#include "storage/session_store.h"
#include "storage/work_store.h"
#include "util/crypto.h"

namespace kes::server::development {
namespace {

// The first slash separates the two parts and is skipped by `is_identity`; `after_slash` lets
// further slashes appear only behind it.
bool identity_char(char c, bool after_slash) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
           c == '-' || (after_slash && c == '/');
}

// Project, task and billable flag of a new session, and why.
void assign(const store::RepositoryRow& repo, store::SessionRow& s) {
    // A single matching rule decides all three fields, even when it has no project. When several
    // match, the project stays open for the user and only the billable flag falls back to the
    // repository's.
    const auto choice = choose_rule(repo.rules, s.branch);
    using Kind = RuleChoice::Kind;
    if (choice.kind == Kind::Exact || choice.kind == Kind::Wildcard) {
        s.project_id = choice.rule->project_id;
        s.task_id = choice.rule->task_id;
        s.billable = choice.rule->billable;
        s.reason = "Assigned by the branch rule \"" + choice.rule->pattern + "\".";
    } else if (choice.kind == Kind::Ambiguous) {
        s.project_id.reset();
        s.task_id.reset();
        s.billable = repo.billable;
        s.reason = "Several branch rules match this branch; choose the project.";
    } else {
        s.project_id = repo.project_id;
        // A task is kept only together with a project, the same rule that `configure_repository`
        // and the edit change hold to.
        s.task_id = repo.project_id ? repo.task_id : std::nullopt;
        s.billable = repo.billable;
        s.reason = repo.project_id ? "Assigned by the repository's project." : "No project is mapped to this repository.";
    }
}

// Doubt outweighs support: file activity alongside an interruption still gives "low", as does a
// session with no inferred time. Without either, file activity gives "high" and its absence
// "medium". Call it again whenever the evidence or inferred time is combined, as the merge does.
std::string confidence_of(const store::SessionRow& s) {
    bool files = false, uncertain = false;
    for (const auto& e : s.evidence) {
        files = files || e.kind == EvidenceKind::FileActivity;
        uncertain = uncertain || e.kind == EvidenceKind::Simultaneous || e.kind == EvidenceKind::Interrupted;
    }
    if (s.inferred_seconds == 0 || uncertain) return "low";
    return files ? "high" : "medium";
}

// The shared gate for approving, changing or merging a session. The version is compared before the
// status, so a caller with an old copy is told that the session changed, and one with a current
// copy learns that it was already handled.
Outcome<store::SessionRow> open_suggestion(db::Connection& db, const std::string& ws, const std::string& id,
                                           std::int64_t version) {
    auto s = store::find_session(db, ws, id);
    if (!s) return not_found("This session was not found.");
    if (s->version != version) return changed_elsewhere("session");
    if (s->status != SessionStatus::Suggested) {
        return conflict("This session was already " + std::string(word(s->status)) + ".");
    }
    return *s;
}

}  // namespace

// Accepts two non-empty parts around the first slash, up to 250 characters in all. "team/app" and
// "team/group/app" pass; "app", "/app" and "team/" do not. The test for a missing slash must come
// before `slash + 1`, which would wrap to zero on `npos`.
bool is_identity(std::string_view identity) {
    const auto slash = identity.find('/');
    if (identity.empty() || identity.size() > 250 || slash == std::string_view::npos || slash == 0 ||
        slash + 1 == identity.size()) {
        return false;
    }
    for (std::size_t i = 0; i < identity.size(); ++i) {
        if (i != slash && !identity_char(identity[i], i > slash)) return false;
    }
    return true;
}

Json list_repositories(db::Connection& db, const std::string& ws) {
    return repositories_json(store::list_repositories(db, ws));
}

Json list_sessions(db::Connection& db, const std::string& ws) { return sessions_json(store::list_sessions(db, ws)); }

Outcome<std::string> link_repository(db::Connection& db, const std::string& ws, const NewRepository& input,
                                     Seconds now) {
    db::Transaction tx(db);
    // Linking is repeatable: a known identity answers its existing id, and the alias and project
    // of this request are ignored.
    if (auto existing = store::repository_by_identity(db, ws, input.identity)) return *existing;
    if (input.project_id && !store::find_project(db, ws, *input.project_id)) return not_found("This project was not found.");
    store::RepositoryRow r;
    r.identity = input.identity;
    r.alias = input.alias;
    r.project_id = input.project_id;
    r.tracking_enabled = false;  // tracking starts when its settings enable it
    auto id = store::insert_repository(db, ws, r, now);
    tx.commit();
    return id;
}

Outcome<void> configure_repository(db::Connection& db, const std::string& ws, const std::string& id,
                                   const RepositorySettings& input) {
    db::Transaction tx(db);
    auto repo = store::find_repository(db, ws, id);
    if (!repo) return not_found("This repository was not found.");
    if (repo->version != input.version) return changed_elsewhere("repository");
    // Applied to the repository's own mapping and then to each rule, all before the first field is
    // assigned, so one bad rule rejects the whole set of settings. Having neither project nor task
    // is valid and leaves the mapping empty.
    const auto check = [&](const std::optional<std::string>& project, const std::optional<std::string>& task) -> Outcome<void> {
        if (project) {
            auto p = work::usable_project(db, ws, *project, task);
            if (!p) return std::unexpected(p.error());
        } else if (task) {
            return invalid("Choose a project for the task.");
        }
        return {};
    };
    if (auto ok = check(input.project_id, input.task_id); !ok) return ok;
    for (const auto& rule : input.rules) {
        if (auto ok = check(rule.project_id, rule.task_id); !ok) return ok;
    }
    repo->project_id = input.project_id;
    repo->task_id = input.task_id;
    repo->billable = input.billable;
    repo->tracking_enabled = input.tracking_enabled;
    // The given rules replace the stored list as a whole; a rule missing from the input is gone
    // afterwards.
    repo->rules = input.rules;
    repo->version += 1;
    store::update_repository(db, ws, *repo);
    tx.commit();
    return {};
}

Outcome<std::string> receive_session(db::Connection& db, const std::string& ws, const NewSession& input, Seconds now) {
    if (input.ended_at < input.started_at) return invalid("The session must end after it starts.");
    db::Transaction tx(db);
    // A session sent again with the same `local_id` gets the id of the stored one, so a sender can
    // retry after a lost reply without creating a duplicate. The stored row is not updated from
    // the new input.
    if (auto existing = store::session_by_local_id(db, ws, input.local_id)) return *existing;
    const auto repo = store::find_repository(db, ws, input.repository_id);
    if (!repo) return not_found("This repository was not found. Link it again.");
    store::SessionRow s;
    s.local_id = input.local_id;
    s.repository_id = input.repository_id;
    s.branch = input.branch;
    s.started_at = input.started_at;
    s.ended_at = input.ended_at;
    s.inferred_seconds = input.inferred_seconds;
    s.merge_seconds = input.merge_seconds;
    s.evidence = input.evidence;
    // The project assignment and the confidence are worked out once from the repository as it is
    // now; later changes to its rules do not reach sessions already stored.
    assign(*repo, s);
    s.confidence = confidence_of(s);
    auto id = store::insert_session(db, ws, s, now);
    tx.commit();
    return id;
}

Outcome<std::string> approve(db::Connection& db, const std::string& ws, const std::string& id, std::int64_t version,
                             const entries::NewEntry& entry, Seconds now) {
    db::Transaction tx(db);
    auto s = open_suggestion(db, ws, id, version);
    if (!s) return std::unexpected(s.error());
    // The entry is created inside this transaction, before the session is marked, so a refused
    // entry leaves the session a suggestion that can be approved again.
    auto entry_id = entries::create(db, ws, entry, now, false);
    if (!entry_id) return std::unexpected(entry_id.error());
    s->status = SessionStatus::Approved;
    s->time_entry_id = *entry_id;
    s->approved_at = now;
    // The session takes over the values of the approved entry, which may differ from what was
    // suggested, so both records agree on project, billing, start and length.
    s->project_id = entry.project_id;
    s->task_id = entry.task_id;
    s->billable = entry.billable;
    s->description = entry.description;
    s->proposed_started_at = entry.started_at;
    s->adjusted_seconds = entry.ended_at - entry.started_at;
    s->version += 1;
    store::update_session(db, ws, *s, false);
    tx.commit();
    return *entry_id;
}

namespace {

// The changes of a suggestion, one function each: they change `s` (and may
// write other sessions) and add to the reply; act() stores `s` after them.
Outcome<void> change(db::Connection&, const std::string&, store::SessionRow& s, const DiscardSession&, Json&, Seconds) {
    s.status = SessionStatus::Discarded;
    return {};
}

Outcome<void> change(db::Connection& db, const std::string& ws, store::SessionRow& s, const EditSession& a, Json&,
                     Seconds) {
    if (a.project_id) {
        auto p = work::usable_project(db, ws, *a.project_id, a.task_id);
        if (!p) return std::unexpected(p.error());
    }
    // An edit replaces these four fields outright: a missing project clears the old one and its
    // task too.
    s.project_id = a.project_id;
    s.task_id = a.project_id ? a.task_id : std::nullopt;
    s.billable = a.billable;
    s.description = a.description;
    // Start and duration count only as a pair; with either one missing, the earlier proposal stays
    // as it was.
    if (a.started_at && a.duration_seconds) {
        s.proposed_started_at = a.started_at;
        s.adjusted_seconds = a.duration_seconds;
    }
    return {};
}

Outcome<void> change(db::Connection& db, const std::string& ws, store::SessionRow& s, const SplitSession& a,
                     Json& reply, Seconds now) {
    // Both bounds are strict, so neither half is empty and `total` below cannot be zero.
    if (a.at <= s.started_at || a.at >= s.ended_at) {
        return invalid("Split the session at a moment between its start and end.");
    }
    store::SessionRow second = s;
    second.id.clear();
    // The suffix gives the second half a `local_id` of its own. The first half keeps the original
    // one, so if the same session is sent again, `receive_session` still finds it.
    second.local_id = s.local_id + "/" + new_uuid();
    second.started_at = a.at;
    second.version = 1;
    second.proposed_started_at.reset();
    second.adjusted_seconds.reset();
    const auto total = s.ended_at - s.started_at;
    // Inferred time is shared in proportion to the clock time. For a session from 10:00 to 11:00
    // with 2,500 inferred seconds, a split at 10:20 gives 2500 * 1200 / 3600 = 833 to the first
    // half, and the second gets the remaining 1,667. Subtracting instead of dividing twice keeps
    // the sum exact.
    const auto first_share = s.inferred_seconds * (a.at - s.started_at) / total;
    second.inferred_seconds = s.inferred_seconds - first_share;
    s.inferred_seconds = first_share;
    s.ended_at = a.at;
    second.evidence.clear();
    std::vector<Evidence> kept;
    // Evidence at the exact moment of the split goes to the second half, which starts then.
    for (const auto& e : s.evidence) (e.at < a.at ? kept : second.evidence).push_back(e);
    s.evidence = kept;
    s.adjusted_seconds.reset();
    reply["id"] = store::insert_session(db, ws, second, now);
    return {};
}

Outcome<void> change(db::Connection& db, const std::string& ws, store::SessionRow& s, const MergeSession& a, Json&,
                     Seconds) {
    if (a.other_id == s.id) return invalid("Choose another session to merge with.");
    // The other session passes the same gate with its own version, because it is deleted below and
    // must not have changed unseen.
    auto other = open_suggestion(db, ws, a.other_id, a.other_version);
    if (!other) return std::unexpected(other.error());
    if (other->repository_id != s.repository_id || other->branch != s.branch || other->project_id != s.project_id ||
        other->task_id != s.task_id || other->billable != s.billable) {
        return invalid("Only sessions of the same repository, branch, project, task and billing can be merged.");
    }
    // The merged span covers any gap, but the inferred time is only added up: 9:00 to 9:30 and
    // 10:00 to 10:45 become 9:00 to 10:45 with the two inferred amounts summed.
    s.started_at = std::min(s.started_at, other->started_at);
    s.ended_at = std::max(s.ended_at, other->ended_at);
    s.inferred_seconds += other->inferred_seconds;
    // Merge the two time-ordered lists, this session's items first on equal times.
    std::vector<Evidence> merged;
    merged.reserve(s.evidence.size() + other->evidence.size());
    // `std::merge` needs both lists already sorted by `at`, so whatever stores evidence has to
    // keep that order.
    std::merge(s.evidence.begin(), s.evidence.end(), other->evidence.begin(), other->evidence.end(),
               std::back_inserter(merged), [](const Evidence& x, const Evidence& y) { return x.at < y.at; });
    s.evidence = std::move(merged);
    // The adjusted length and proposed start described one session alone and do not fit the merged
    // span.
    s.adjusted_seconds.reset();
    s.proposed_started_at.reset();
    s.confidence = confidence_of(s);
    store::delete_session(db, ws, other->id);
    return {};
}

// Whether the change rewrites the session's evidence.
constexpr bool moves_evidence(const SessionChange& c) {
    return std::holds_alternative<SplitSession>(c) || std::holds_alternative<MergeSession>(c);
}

}  // namespace

Outcome<Json> act(db::Connection& db, const std::string& ws, const std::string& id, const SessionAction& a,
                  Seconds now) {
    db::Transaction tx(db);
    Json reply = {{"ok", true}};
    // Deletion is handled apart because it works on a session of any status, while the other
    // changes need an open suggestion, and because no row is left to store afterwards.
    if (std::holds_alternative<DeleteSession>(a.change)) {
        // History goes; an approved entry stays.
        auto s = store::find_session(db, ws, id);
        if (!s) return not_found("This session was not found.");
        if (s->version != a.version) return changed_elsewhere("session");
        store::delete_session(db, ws, id);
        tx.commit();
        return reply;
    }
    auto s = open_suggestion(db, ws, id, a.version);
    if (!s) return std::unexpected(s.error());
    const auto changed = std::visit(
        [&](const auto& c) -> Outcome<void> {
            // There is no `change` overload for `DeleteSession`, so without this compile-time
            // branch the visitor would not build.
            if constexpr (std::is_same_v<std::decay_t<decltype(c)>, DeleteSession>) {
                return {};  // handled above
            } else {
                return change(db, ws, *s, c, reply, now);
            }
        },
        a.change);
    if (!changed) return std::unexpected(changed.error());
    // Raised once per change, which makes any other request still holding the old version fail its
    // check.
    s->version += 1;
    store::update_session(db, ws, *s, moves_evidence(a.change));
    tx.commit();
    return reply;
}

Outcome<std::int64_t> ingest_commits(db::Connection& db, const std::string& ws, const CommitContext& context,
                                     Seconds now) {
    db::Transaction tx(db);
    std::int64_t added = 0;
    for (const auto& c : context.commits) {
        // A commit inside recorded time is already accounted for.
        if (!store::overlapping_entries(db, ws, c.occurred_at, c.occurred_at + 1, "").empty()) continue;
        store::CommitSuggestion s{context.identity, c.ref, c.subject, c.branch, c.occurred_at,
                                  "No recorded time covers this commit."};
        // Counts only the suggestions that the store reports as inserted, so the result can be
        // lower than the number of uncovered commits.
        added += store::insert_suggestion(db, ws, s, now) ? 1 : 0;
    }
    tx.commit();
    return added;
}

}  // namespace kes::server::development
