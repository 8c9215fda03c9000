#include "storage/idempotency_store.h"

namespace kes::server::store {

IdempotencyClaim claim_idempotency_key(db::Connection& db, const std::string& scope, const std::string& key,
                                       const std::string& request_hash, Seconds now) {
    db::Transaction tx(db);
    db.exec("DELETE FROM idempotency_keys WHERE created_at < ?", now - kIdempotencyLifetime);
    db.exec("DELETE FROM idempotency_keys WHERE scope = ? AND idem_key = ? AND state = 'pending' AND created_at < ?",
            scope, key, now - kIdempotencyClaimTimeout);
    IdempotencyClaim claim;
    bool found = false;
    {
        auto cur = db.query(
            "SELECT request_hash, state, status, response FROM idempotency_keys WHERE scope = ? AND idem_key = ?",
            scope, key);
        if (cur.next()) {
            found = true;
            if (cur.text(0) != request_hash) {
                claim.kind = IdempotencyClaim::Kind::Mismatch;
            } else if (cur.text(1) == "pending") {
                claim.kind = IdempotencyClaim::Kind::InFlight;
            } else {
                claim.kind = IdempotencyClaim::Kind::Replay;
                claim.status = static_cast<int>(cur.i64(2));
                claim.response = cur.text(3);
            }
        }
    }
    if (!found) {
        db.exec("INSERT INTO idempotency_keys (scope, idem_key, request_hash, state, created_at) "
                "VALUES (?, ?, ?, 'pending', ?)",
                scope, key, request_hash, now);
    }
    tx.commit();
    return claim;
}

void finish_idempotency_key(db::Connection& db, const std::string& scope, const std::string& key, int status,
                            const std::string& response) {
    db::Transaction tx(db);
    db.exec("UPDATE idempotency_keys SET state = 'done', status = ?, response = ? WHERE scope = ? AND idem_key = ?",
            status, response, scope, key);
    tx.commit();
}

void release_idempotency_key(db::Connection& db, const std::string& scope, const std::string& key) {
    db::Transaction tx(db);
    db.exec("DELETE FROM idempotency_keys WHERE scope = ? AND idem_key = ?", scope, key);
    tx.commit();
}

}  // namespace kes::server::store
