/*
 * Sends the daily attention e-mail. send_due reads the candidate workspaces, then claims them one
 * by one: a claim marks the local day as taken, composes the text and records a delivery in a
 * single transaction, and the message goes out after that commits. compose can also be called
 * alone, as it writes nothing.
 */
#include "services/digests.h"

#include "services/deliveries.h"
#include "storage/accounts_store.h"
#include "storage/delivery_store.h"
#include "storage/review_store.h"

namespace kes::server::digests {
namespace {

// Shared by the message and its delivery record, so both show the same subject.
constexpr const char* kSubject = "Your daily attention list";

struct Due {
    std::string delivery_id;
    mail::MailMessage message;
};

// Claims today's digest of one workspace and records its delivery, when it is due.
std::optional<Due> claim(db::Connection& db, const store::DigestCandidate& candidate, Seconds now) {
    // Checked first because both local-time calls below need a valid zone.
    if (!is_time_zone(candidate.timezone)) return std::nullopt;
    // Seconds since local midnight: 08:59:59 is 32399 and waits, 09:00:00 is 32400 and passes.
    // There is no upper limit, so a late run still sends that day's digest.
    if (local_time_of_day(candidate.timezone, now) < kSendFrom) return std::nullopt;
    const auto day = local_day(candidate.timezone, now);
    db::Transaction tx(db);
    if (!store::claim_digest_day(db, candidate.workspace_id, format_date(day), now)) return std::nullopt;
    // Nothing to say: the claim rolls back, and a later look may still find something today.
    auto message = compose(db, candidate.workspace_id, now);
    if (!message) return std::nullopt;
    auto id = store::insert_delivery(db, candidate.workspace_id, std::nullopt, DeliveryKind::Digest, message->to, kSubject,
                                     DeliveryState::Sending, now);
    // Committed before the mail goes out, so a crash while sending cannot lead to a second claim
    // of the day.
    tx.commit();
    return Due{std::move(id), std::move(*message)};
}

}  // namespace

std::optional<mail::MailMessage> compose(db::Connection& db, const std::string& workspace_id, Seconds now) {
    const auto workspace = store::find_workspace(db, workspace_id);
    if (!workspace || workspace->business_email.empty()) return std::nullopt;
    const auto items = store::list_notifications(db, workspace_id, now);
    if (items.empty()) return std::nullopt;
    std::string text = items.size() == 1 ? "One thing needs your attention in " + workspace->name + ":\n"
                                         : std::to_string(items.size()) + " things need your attention in " +
                                               workspace->name + ":\n";
    for (const auto& item : items) {
        text += "\n- " + item.title;
        if (!item.detail.empty()) text += "\n  " + item.detail;
    }
    text += "\n\nThis is your daily attention e-mail. Turn it off in Settings, Business details.\n";
    return mail::MailMessage{workspace->business_email, kSubject, std::move(text), "", {}};
}

std::size_t send_due(db::Connection& db, const mail::Mailer& mailer, Seconds now,
                     const std::function<void(const std::string&)>& log) {
    std::vector<store::DigestCandidate> candidates;
    {
        // This scope ends the read before claim opens its own transactions.
        db::Transaction read(db, false);
        candidates = store::digest_workspaces(db);
    }
    std::size_t sent = 0;
    for (const auto& candidate : candidates) {
        const auto due = claim(db, candidate, now);
        if (!due) continue;
        (void)deliveries::deliver(db, mailer, due->delivery_id, due->message, now, log);
        // Counts claimed digests, whatever deliver returned.
        ++sent;
    }
    return sent;
}

}  // namespace kes::server::digests
