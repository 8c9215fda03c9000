/*
 * Keeps one row per (scope, key) in idempotency_keys, so that a repeated request can be told from
 * a new one. A claim inserts the row as pending; the request then either finishes it, which stores
 * the reply and marks it done, or releases it, which deletes the row and leaves the key free. A
 * later claim on the same key reads that row and answers from its hash and state. Every step but
 * the sweep opens its own transaction.
 */
#include "storage/idempotency_store.h"

#include <array>

#include "db/columns.h"
#include "util/vocabulary.h"

namespace kes::server::store {
namespace {

// Pending while its first request runs; done once its reply is kept for replay.
enum class KeyState { Pending, Done };
// These words are what the state column holds, so changing one strands the rows already stored
// under the old word.
constexpr std::array kKeyStateWords{Word{KeyState::Pending, "pending"}, Word{KeyState::Done, "done"}};
constexpr const auto& words_of(KeyState) { return kKeyStateWords; }

struct StoredKey {
    std::string request_hash;
    KeyState state = KeyState::Pending;
    std::optional<std::int64_t> status;
    std::optional<std::string> response;
};

constexpr db::Columns kStoredKeyColumns{
    db::column("request_hash", &StoredKey::request_hash),
    db::column("state", &StoredKey::state),
    db::column("status", &StoredKey::status),
    db::column("response", &StoredKey::response),
};

}  // namespace

void sweep_idempotency_keys(db::Connection& db, Seconds now) {
    db.exec("DELETE FROM idempotency_keys WHERE created_at < ?", now - kIdempotencyLifetime);
}

IdempotencyClaim claim_idempotency_key(db::Connection& db, const std::string& scope, const std::string& key,
                                       const std::string& request_hash, Seconds now) {
    // The delete, the read and the insert form one unit. Both age limits are strict: with a 120
    // second timeout, a pending row 121 seconds old is removed and its key claimed afresh, while
    // one exactly 120 seconds old still counts as in flight.
    db::Transaction tx(db);
    // This key alone, if it outlived its lifetime or its claim was abandoned:
    // the sweep of every old key runs apart (sweep_idempotency_keys).
    db.exec("DELETE FROM idempotency_keys WHERE scope = ? AND idem_key = ? AND "
            "(created_at < ? OR (state = ? AND created_at < ?))",
            scope, key, now - kIdempotencyLifetime, KeyState::Pending, now - kIdempotencyClaimTimeout);
    static const std::string sql =
        "SELECT " + kStoredKeyColumns.list() + " FROM idempotency_keys WHERE scope = ? AND idem_key = ?";
    std::optional<StoredKey> stored;
    {
        // The inner block ends the cursor before the insert and the commit run on the same
        // connection.
        auto cur = db.query(sql, scope, key);
        if (cur.next()) stored = kStoredKeyColumns.read(cur);
    }
    IdempotencyClaim claim;
    if (!stored) {
        db.exec("INSERT INTO idempotency_keys (scope, idem_key, request_hash, state, created_at) "
                "VALUES (?, ?, ?, ?, ?)",
                scope, key, request_hash, KeyState::Pending, now);
    } else if (stored->request_hash != request_hash) {
        // The hash is compared before the state, so a different request under a used key is a
        // mismatch even while the first is still running.
        claim.kind = IdempotencyClaim::Kind::Mismatch;
    } else if (stored->state == KeyState::Pending) {
        claim.kind = IdempotencyClaim::Kind::InFlight;
    } else {
        claim.kind = IdempotencyClaim::Kind::Replay;
        claim.status = static_cast<int>(stored->status.value_or(0));
        claim.response = stored->response.value_or("");
    }
    tx.commit();
    return claim;
}

void finish_idempotency_key(db::Connection& db, const std::string& scope, const std::string& key, int status,
                            const std::string& response) {
    db::Transaction tx(db);
    // created_at stays as the claim set it, so the lifetime runs from the claim and not from the
    // reply.
    db.exec("UPDATE idempotency_keys SET state = ?, status = ?, response = ? WHERE scope = ? AND idem_key = ?",
            KeyState::Done, status, response, scope, key);
    tx.commit();
}

void release_idempotency_key(db::Connection& db, const std::string& scope, const std::string& key) {
    db::Transaction tx(db);
    db.exec("DELETE FROM idempotency_keys WHERE scope = ? AND idem_key = ?", scope, key);
    tx.commit();
}

}  // namespace kes::server::store
