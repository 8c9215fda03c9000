/*
 * Applies a workspace's settings edits, close progress, notification snoozes and suggestion
 * statuses, each in one write transaction. A refusal returns before the commit.
 */
#include "services/settings.h"

#include "services/project_totals.h"
#include "storage/accounts_store.h"
#include "storage/review_store.h"

namespace kes::server::settings {

inline constexpr Seconds kSnoozeSeconds = 24 * 3600;

Outcome<void> update(db::Connection& db, const std::string& ws, Workspace update) {
    // The id the caller put in the struct is overwritten, so the edit cannot land on a workspace
    // other than `ws`.
    update.id = ws;
    db::Transaction tx(db);
    // Read before the update, because the old rounding is needed below to tell whether it changed.
    const auto current = store::find_workspace(db, update.id);
    if (!current) return not_found("This workspace was not found.");
    store::update_workspace(db, update);
    // Unbilled values round each entry to the workspace's increment.
    if (current->rounding_minutes != update.rounding_minutes) project_totals::rebuild(db, ws);
    tx.commit();
    return {};
}

constexpr std::int64_t kLastCloseStep = 3;

Outcome<void> save_close(db::Connection& db, const std::string& ws, const CloseProgress& close, Seconds now) {
    // Equal days are refused too: 100 to 100 fails, 100 to 101 passes.
    if (close.to_day <= close.from_day) return invalid("The close period must end after it starts.");
    db::Transaction tx(db);
    store::save_close(db, ws, format_date(close.from_day), format_date(close.to_day), close.step, close.notes, now);
    // A close saved at its last step is done: its reminder would only repeat itself.
    if (close.step == kLastCloseStep) store::remove_notifications_to(db, ws, "close");
    tx.commit();
    return {};
}

Outcome<void> snooze(db::Connection& db, const std::string& ws, const std::string& id, Seconds now) {
    db::Transaction tx(db);
    // The day runs from this call: at now = 1000 the notification is snoozed until 87400, and
    // snoozing again passes a new time counted from then.
    if (!store::snooze_notification(db, ws, id, now + kSnoozeSeconds)) return not_found("This notification was not found.");
    tx.commit();
    return {};
}

Outcome<void> set_suggestion_status(db::Connection& db, const std::string& ws, const std::string& id,
                                    const std::string& status) {
    db::Transaction tx(db);
    if (!store::set_suggestion_status(db, ws, id, status)) return not_found("This suggestion was not found.");
    tx.commit();
    return {};
}

}  // namespace kes::server::settings
