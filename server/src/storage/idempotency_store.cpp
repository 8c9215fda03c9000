/*
 * Lets one request at a time claim a (scope, key) and hands back the stored reply when the same
 * request comes again. A row is 'pending' once claimed, then becomes 'done' with its reply or is
 * deleted to free the key. A caller that gets Claimed must end with the finish or the release
 * call, or retries see InFlight until the claim times out.
 */
#include "storage/idempotency_store.h"

#include "db/columns.h"

namespace kes::server::store {
namespace {

struct StoredKey {
    std::string request_hash;
    std::string state;  // "pending" or "done"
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

IdempotencyClaim claim_idempotency_key(db::Connection& db, const std::string& scope, const std::string& key,
                                       const std::string& request_hash, Seconds now) {
    // Cleanup, lookup and insert share one transaction, so two requests with the same key cannot
    // both find it missing.
    db::Transaction tx(db);
    db.exec("DELETE FROM idempotency_keys WHERE created_at < ?", now - kIdempotencyLifetime);
    // With the 120 second timeout, a claim made at 1000 still blocks at 1120 and is dropped at
    // 1121, so this call can then take the key.
    db.exec("DELETE FROM idempotency_keys WHERE scope = ? AND idem_key = ? AND state = 'pending' AND created_at < ?",
            scope, key, now - kIdempotencyClaimTimeout);
    static const std::string sql =
        "SELECT " + kStoredKeyColumns.list() + " FROM idempotency_keys WHERE scope = ? AND idem_key = ?";
    std::optional<StoredKey> stored;
    {
        auto cur = db.query(sql, scope, key);
        if (cur.next()) stored = kStoredKeyColumns.read(cur);
    }
    IdempotencyClaim claim;
    if (!stored) {
        db.exec("INSERT INTO idempotency_keys (scope, idem_key, request_hash, state, created_at) "
                "VALUES (?, ?, ?, 'pending', ?)",
                scope, key, request_hash, now);
    } else if (stored->request_hash != request_hash) {
        // The hash is compared before the state, so a key reused for a different request is a
        // mismatch whether the first one is running or done.
        claim.kind = IdempotencyClaim::Kind::Mismatch;
    } else if (stored->state == "pending") {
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
    // created_at is left alone, so the lifetime counts from the claim and not from the reply.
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
