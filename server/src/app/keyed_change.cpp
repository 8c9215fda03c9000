#include "app/keyed_change.h"

#include "storage/idempotency_store.h"

namespace kes::server {
namespace {

std::unexpected<ApiError> change_in_flight() {
    return api_error(409, "IDEMPOTENCY_IN_FLIGHT", "This change is still being processed. Try again in a moment.");
}

}  // namespace

KeyedChange::KeyedChange(db::Connection& db, InFlightKeys& in_flight, ChangeKey key, bool one_transaction)
    : db_(db), key_(std::move(key)), running_(in_flight, key_.scope + '\n' + key_.key), one_transaction_(one_transaction) {}

KeyedChange::~KeyedChange() {
    // A claim left open by an exception; a shared transaction takes it back by itself.
    if (!claimed_ || unit_) return;
    try {
        store::release_idempotency_key(db_, key_.scope, key_.key);
    } catch (const db::StorageError&) {
        // The claim times out instead (kIdempotencyClaimTimeout).
    }
}

Outcome<std::optional<Reply>> KeyedChange::claim(Seconds now) {
    // Answered at once: with a shared transaction the first's claim is not yet visible.
    if (!running_.held()) return change_in_flight();
    if (one_transaction_) unit_.emplace(db_);
    const auto claim = store::claim_idempotency_key(db_, key_.scope, key_.key, key_.request_hash, now);
    using Kind = store::IdempotencyClaim::Kind;
    switch (claim.kind) {
        case Kind::Claimed:
            claimed_ = true;
            return std::nullopt;
        case Kind::Mismatch:
            return unprocessable("IDEMPOTENCY_KEY_REUSED",
                                 "This request reused the key of a different change. Start the change again.");
        case Kind::InFlight:
            return change_in_flight();
        case Kind::Replay:
            break;
    }
    // A secret reply is never kept, so there is nothing to send again.
    if (claim.response.empty()) {
        return api_error(409, "ALREADY_COMPLETED", "This change was already completed. Start again to repeat it.");
    }
    Reply replay;
    replay.status = claim.status;
    replay.text = claim.response;
    replay.headers.emplace_back("Idempotent-Replayed", "true");
    return replay;
}

void KeyedChange::finish(const Outcome<Reply>& outcome, bool secret) {
    if (!claimed_) return;
    if (outcome && outcome->status >= 200 && outcome->status < 300) {
        store::finish_idempotency_key(db_, key_.scope, key_.key, outcome->status,
                                      secret ? std::string() : outcome->text.value_or(""));
        if (unit_) unit_->commit();
        claimed_ = false;
        unit_.reset();
    } else if (!unit_) {
        store::release_idempotency_key(db_, key_.scope, key_.key);
        claimed_ = false;
    }  // a shared transaction rolls back with the change
}

}  // namespace kes::server
