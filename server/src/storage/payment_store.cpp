/*
 * Runs the SQL behind billing an invoice: queued payment operations, the money recorded against
 * them, and the saved cards, links, webhook events and accounts around them. Column tables pair
 * SQL names with row members, so a SELECT list and the read of its rows follow one order. An
 * operation goes in through insert_operation, is taken by claim_operation and ends in
 * finish_operation, or in settle_operation without a claim. Functions hold no state besides SQL
 * strings built on first use; what passes between calls lives in the database. Uniqueness is left
 * to the tables, through ON CONFLICT or a returned db::Duplicate.
 */
#include "storage/payment_store.h"

#include "db/columns.h"

namespace kes::server::store {
namespace {

// Holds workspace_id as a column of its own because OperationRow carries it; the payment and
// adjustment tables leave it out and get it as an extra insert column.
constexpr db::Columns kOperationColumns{
    db::column("id", &OperationRow::id),
    db::column("workspace_id", &OperationRow::workspace_id),
    db::column("invoice_id", &OperationRow::invoice_id),
    db::column("kind", &OperationRow::kind),
    db::column("revision", &OperationRow::revision),
    db::column("amount", &OperationRow::amount),
    db::column("state", &OperationRow::state),
    db::column("error_code", &OperationRow::error_code),
    db::column("claim_id", &OperationRow::claim_id),
    db::column("lease_until", &OperationRow::lease_until),
    db::column("attempts", &OperationRow::attempts),
    db::column("provider_ref", &OperationRow::provider_ref),
    db::column("created_at", &OperationRow::created_at),
    db::column("finished_at", &OperationRow::finished_at),
};

// The row has no workspace member, so reads leave workspace_id out and insert_payment adds it from
// its `ws` argument.
constexpr db::Columns kPaymentColumns{
    db::column("id", &PaymentRow::id),
    db::column("invoice_id", &PaymentRow::invoice_id),
    db::column("amount", &PaymentRow::amount),
    db::column("fee", &PaymentRow::fee),
    db::column("provider", &PaymentRow::provider),
    db::column("reference", &PaymentRow::reference),
    db::column("provider_ref", &PaymentRow::provider_ref),
    db::column("received_at", &PaymentRow::received_at),
};

constexpr db::Columns kAdjustmentColumns{
    db::column("id", &AdjustmentRow::id),
    db::column("invoice_id", &AdjustmentRow::invoice_id),
    db::column("kind", &AdjustmentRow::kind),
    db::column("reason", &AdjustmentRow::reason),
    db::column("amount", &AdjustmentRow::amount),
    db::column("provider_ref", &AdjustmentRow::provider_ref),
    db::column("created_at", &AdjustmentRow::created_at),
};

// save_profile names these columns again in its ON CONFLICT part, so a column added here must be
// added there too, or a second save would keep its old value.
constexpr db::Columns kProfileColumns{
    db::column("client_id", &ProfileRow::client_id),
    db::column("card_suffix", &ProfileRow::card_suffix),
    db::column("consent", &ProfileRow::consent),
    db::column("terms", &ProfileRow::terms),
    db::column("provider_customer", &ProfileRow::provider_customer),
    db::column("provider_method", &ProfileRow::provider_method),
};

// Leaves token_hash out: find_link searches by it but does not hand it back.
constexpr db::Columns kLinkColumns{
    db::column("invoice_id", &LinkRow::invoice_id),
    db::column("workspace_id", &LinkRow::workspace_id),
    db::column("expires_at", &LinkRow::expires_at),
};

constexpr db::Columns kWebhookColumns{
    db::column("id", &WebhookRow::id),
    db::column("workspace_id", &WebhookRow::workspace_id),
    db::column("event_type", &WebhookRow::event_type),
    db::column("state", &WebhookRow::state),
    db::column("error_code", &WebhookRow::error_code),
    db::column("created_at", &WebhookRow::created_at),
};

// Serves the read alone; save_provider_account spells out its columns, so a new one has to go in
// both places.
constexpr db::Columns kAccountColumns{
    db::column("account_id", &ProviderAccountRow::account_id),
    db::column("ready", &ProviderAccountRow::ready),
};

}  // namespace

void insert_operation(db::Connection& db, const OperationRow& operation) {
    static const std::string sql = kOperationColumns.insert_sql("payment_operations");
    db.exec(sql, kOperationColumns.values(operation));
}

// The inner SELECT picks one id, queued or with a run-out lease, and the UPDATE marks it. With
// `now` at 1000, a lease ending at 1000 can be taken and one ending at 1001 cannot. Taking over a
// stale operation overwrites its claim_id, which is what makes the earlier worker's
// finish_operation match no row. attempts counts claims, not failures, so a worker that dies
// midway has still used one.
std::optional<OperationRow> claim_operation(db::Connection& db, const std::string& claim_id, Seconds now,
                                            Seconds lease_until) {
    // The ready test is repeated in the outer WHERE so the statement stays
    // correct on a database that runs the subquery apart from the update.
    static const std::string sql =
        "UPDATE payment_operations SET state = 'processing', claim_id = ?, lease_until = ?, attempts = attempts + 1 "
        "WHERE id = (SELECT id FROM payment_operations WHERE state = 'queued' OR (state = 'processing' AND "
        "lease_until <= ?) ORDER BY created_at, id LIMIT 1) "
        "AND (state = 'queued' OR (state = 'processing' AND lease_until <= ?)) RETURNING " +
        kOperationColumns.list();
    // Bound in the order of the question marks: the new claim and lease first, then `now` twice,
    // for the inner test and its repeat.
    auto cur = db.query(sql, claim_id, lease_until, now, now);
    if (!cur.next()) return std::nullopt;
    auto row = kOperationColumns.read(cur);
    // Reads the cursor to its end so the UPDATE ... RETURNING has run to completion before the row
    // is handed out; the id test leaves nothing more to read.
    while (cur.next()) {
    }
    return row;
}

// The claim_id and state tests make this a compare-and-set: one changed row means the claim still
// held. The lease is not tested, so a worker that overran it can still finish as long as nobody
// else has claimed the operation. After settle_operation has moved the state away from processing,
// the result is false as well.
bool finish_operation(db::Connection& db, const OperationRow& claimed, OperationState state,
                      const std::optional<std::string>& error_code, const std::optional<std::string>& provider_ref,
                      Seconds now) {
    // COALESCE keeps the stored provider_ref when none is passed, so a reference once known is not
    // lost. error_code has no such guard: passing none clears the old error.
    return db.exec("UPDATE payment_operations SET state = ?, error_code = ?, provider_ref = COALESCE(?, provider_ref), "
                   "finished_at = ?, lease_until = NULL WHERE id = ? AND claim_id = ? AND state = 'processing'",
                   state, error_code, provider_ref, now, claimed.id, claimed.claim_id) == 1;
}

// Matches by id alone, whatever the state or claim, so it overrides a worker in the middle of the
// operation. provider_ref is left as stored.
void settle_operation(db::Connection& db, const std::string& id, OperationState state,
                      const std::optional<std::string>& error_code, Seconds now) {
    db.exec("UPDATE payment_operations SET state = ?, error_code = ?, finished_at = ?, lease_until = NULL WHERE id = ?",
            state, error_code, now, id);
}

// The id breaks ties between operations created in the same second, which keeps the order the same
// from call to call.
std::vector<OperationRow> invoice_operations(db::Connection& db, const std::string& invoice_id) {
    static const std::string sql = "SELECT " + kOperationColumns.list() +
                                   " FROM payment_operations WHERE invoice_id = ? ORDER BY created_at, id";
    auto cur = db.query(sql, invoice_id);
    return kOperationColumns.read_all(cur);
}

// Failed, queued and processing operations share the one limit, so a long run of newer ones pushes
// older ones out of the result.
std::vector<OperationRow> workspace_operations(db::Connection& db, const std::string& ws, std::int64_t limit) {
    static const std::string sql = "SELECT " + kOperationColumns.list() +
                                   " FROM payment_operations WHERE workspace_id = ? AND state <> 'succeeded' ORDER BY created_at DESC, id "
                                   "LIMIT ?";
    auto cur = db.query(sql, ws, limit);
    return kOperationColumns.read_all(cur);
}

std::optional<std::string> invoice_workspace(db::Connection& db, const std::string& invoice_id) {
    auto cur = db.query("SELECT workspace_id FROM invoices WHERE id = ?", invoice_id);
    if (!cur.next()) return std::nullopt;
    return cur.get<std::string>(0);
}

// An invoice source points at a time entry, a milestone, an hour bucket or a support period, and
// the LEFT JOINs keep the row whichever it is. COALESCE takes the first project found; a support
// period reaches its project through its agreement. Each source then counts for its amount times
// the paid part of the invoice: a source of 300 on an invoice of 1000 with 500 paid gives 300 *
// 500 / 1000 = 150. The CASE caps the paid amount at the total, so 1200 paid on 1000 still counts
// the source as 300.
std::vector<ProjectCash> project_cash(db::Connection& db, const std::string& ws) {
    // The product comes before the division on purpose: in whole numbers 500 / 1000 is 0 and would
    // wipe out the share. `i.total > 0` keeps the divisor from being zero.
    auto cur = db.query(
        "SELECT COALESCE(e.project_id, m.project_id, b.project_id, a.project_id), "
        "SUM(s.amount * CASE WHEN i.paid_amount < i.total THEN i.paid_amount ELSE i.total END / i.total) "
        "FROM invoice_sources s JOIN invoices i ON i.id = s.invoice_id "
        "LEFT JOIN time_entries e ON e.id = s.time_entry_id "
        "LEFT JOIN milestones m ON m.id = s.milestone_id "
        "LEFT JOIN hour_buckets b ON b.id = s.bucket_id "
        "LEFT JOIN support_periods p ON p.id = s.period_id "
        "LEFT JOIN agreements a ON a.id = p.agreement_id "
        "WHERE i.workspace_id = ? AND i.paid_amount > 0 AND i.total > 0 "
        "GROUP BY 1",
        ws);
    std::vector<ProjectCash> rows;
    while (cur.next()) {
        // Sources with no project found form one group with a NULL key; reading it as an optional
        // lets that group be dropped.
        if (auto project = cur.get<std::optional<std::string>>(0)) rows.push_back({*project, cur.get<std::int64_t>(1)});
    }
    return rows;
}

// One upsert both creates and advances the counter, so no separate read can go stale between two
// issuers. The first call inserts 1 and returns it; with 7 stored, the next call stores and
// returns 8.
std::int64_t next_invoice_sequence(db::Connection& db, const std::string& ws) {
    auto cur = db.query(
        "INSERT INTO invoice_counters (workspace_id, last_number) VALUES (?, 1) "
        "ON CONFLICT (workspace_id) DO UPDATE SET last_number = invoice_counters.last_number + 1 RETURNING last_number",
        ws);
    // The loop reads the statement to its end, as in claim_operation; the single returned row sets
    // the number.
    std::int64_t number = 0;
    while (cur.next()) number = cur.get<std::int64_t>(0);
    return number;
}

std::expected<void, db::Duplicate> insert_payment(db::Connection& db, const std::string& ws, const PaymentRow& p) {
    static const std::string sql = kPaymentColumns.insert_sql("payments", "workspace_id");
    // insert_sql puts the extra column before those of the table, so `ws` is bound ahead of the
    // row's values. A clash comes back as a value for the caller to handle.
    return db.insert(sql, ws, kPaymentColumns.values(p));
}

std::vector<PaymentRow> invoice_payments(db::Connection& db, const std::string& invoice_id) {
    static const std::string sql =
        "SELECT " + kPaymentColumns.list() + " FROM payments WHERE invoice_id = ? ORDER BY received_at, id";
    auto cur = db.query(sql, invoice_id);
    return kPaymentColumns.read_all(cur);
}

std::vector<PaymentRow> workspace_payments(db::Connection& db, const std::string& ws) {
    static const std::string sql =
        "SELECT " + kPaymentColumns.list() + " FROM payments WHERE workspace_id = ? ORDER BY received_at, id";
    auto cur = db.query(sql, ws);
    return kPaymentColumns.read_all(cur);
}

std::expected<void, db::Duplicate> insert_adjustment(db::Connection& db, const std::string& ws,
                                                     const AdjustmentRow& a) {
    static const std::string sql = kAdjustmentColumns.insert_sql("payment_adjustments", "workspace_id");
    return db.insert(sql, ws, kAdjustmentColumns.values(a));
}

// Compares the reported total with the stored one and returns the difference. With 300 on record,
// a report of 500 stores 500 and returns 200; a report of 300 or 200 changes nothing and returns
// 0. With nothing on record the full amount is inserted and returned. Callers can add the results
// up without counting a refund twice.
std::int64_t raise_refund(db::Connection& db, const std::string& ws, const AdjustmentRow& refund) {
    // The amount is copied out inside its own block so the cursor is closed before the same
    // connection writes to the table.
    std::optional<std::int64_t> recorded;
    {
        auto cur = db.query("SELECT amount FROM payment_adjustments WHERE kind = 'refund' AND provider_ref = ?",
                            refund.provider_ref);
        if (cur.next()) recorded = cur.get<std::int64_t>(0);
    }
    // If the insert clashes with an existing row, nothing was added, so the increase is 0 and not
    // the refund's amount.
    if (!recorded) return insert_adjustment(db, ws, refund) ? refund.amount : 0;
    if (refund.amount <= *recorded) return 0;
    db.exec("UPDATE payment_adjustments SET amount = ? WHERE kind = 'refund' AND provider_ref = ?", refund.amount,
            refund.provider_ref);
    return refund.amount - *recorded;
}

// SUM over no rows is NULL, which COALESCE turns into 0 for an invoice without refunds.
// Adjustments of other kinds are not counted.
std::int64_t invoice_refunded(db::Connection& db, const std::string& invoice_id) {
    auto cur = db.query("SELECT COALESCE(SUM(amount), 0) FROM payment_adjustments WHERE invoice_id = ? AND kind = 'refund'",
                        invoice_id);
    return cur.next() ? cur.get<std::int64_t>(0) : 0;
}

std::vector<AdjustmentRow> workspace_adjustments(db::Connection& db, const std::string& ws) {
    static const std::string sql = "SELECT " + kAdjustmentColumns.list() +
                                   " FROM payment_adjustments WHERE workspace_id = ? ORDER BY created_at, id";
    auto cur = db.query(sql, ws);
    return kAdjustmentColumns.read_all(cur);
}

// Asks for the workspace along with the client, so a client id from another workspace finds
// nothing.
std::optional<ProfileRow> find_profile(db::Connection& db, const std::string& ws, const std::string& client_id) {
    static const std::string sql =
        "SELECT " + kProfileColumns.list() + " FROM payment_profiles WHERE client_id = ? AND workspace_id = ?";
    auto cur = db.query(sql, client_id, ws);
    if (!cur.next()) return std::nullopt;
    return kProfileColumns.read(cur);
}

// There is one profile per client: a second save overwrites card, consent, terms and provider
// references together. `ws` and `now` are bound first because their columns lead the list.
void save_profile(db::Connection& db, const std::string& ws, const ProfileRow& profile, Seconds now) {
    static const std::string sql =
        "INSERT INTO payment_profiles (workspace_id, updated_at, " + kProfileColumns.list() + ") VALUES (?, ?, " +
        kProfileColumns.placeholders() +
        ") ON CONFLICT (client_id) DO UPDATE SET card_suffix = excluded.card_suffix, consent = excluded.consent, "
        "terms = excluded.terms, provider_customer = excluded.provider_customer, "
        "provider_method = excluded.provider_method, updated_at = excluded.updated_at";
    db.exec(sql, ws, now, kProfileColumns.values(profile));
}

// Changes consent without touching the stored card. A client without a profile is passed over
// silently, as no row matches.
void set_profile_consent(db::Connection& db, const std::string& ws, const std::string& client_id, bool consent,
                         Seconds now) {
    db.exec("UPDATE payment_profiles SET consent = ?, updated_at = ? WHERE client_id = ? AND workspace_id = ?",
            consent, now, client_id, ws);
}

// The invoice is the conflict key, so a new hash overwrites the old one in place and find_link no
// longer matches the earlier token. Callers pass the hash, not the token itself.
void replace_link(db::Connection& db, const std::string& ws, const std::string& invoice_id,
                  const std::string& token_hash, Seconds expires_at, Seconds now) {
    db.exec("INSERT INTO invoice_links (invoice_id, workspace_id, token_hash, expires_at, created_at) "
            "VALUES (?, ?, ?, ?, ?) ON CONFLICT (invoice_id) DO UPDATE SET token_hash = excluded.token_hash, "
            "expires_at = excluded.expires_at, created_at = excluded.created_at",
            invoice_id, ws, token_hash, expires_at, now);
}

// Does not test the expiry: an expired link is returned too, with expires_at for the caller to
// compare with the time. The argument must be hashed the same way as for replace_link.
std::optional<LinkRow> find_link(db::Connection& db, const std::string& token_hash) {
    static const std::string sql = "SELECT " + kLinkColumns.list() + " FROM invoice_links WHERE token_hash = ?";
    auto cur = db.query(sql, token_hash);
    if (!cur.next()) return std::nullopt;
    return kLinkColumns.read(cur);
}

// Matches the window start exactly, so callers must work it out the same way here as for
// add_portal_miss; no row means no misses yet.
std::int64_t portal_misses(db::Connection& db, const std::string& address, Seconds window_start) {
    auto cur = db.query("SELECT count FROM portal_misses WHERE address = ? AND window_start = ?", address,
                        window_start);
    return cur.next() ? cur.get<std::int64_t>(0) : 0;
}

// First drops the counts of earlier windows for every address, which keeps the table from growing,
// then starts this address at 1 or adds one to its count.
void add_portal_miss(db::Connection& db, const std::string& address, Seconds window_start) {
    db.exec("DELETE FROM portal_misses WHERE window_start < ?", window_start);
    db.exec("INSERT INTO portal_misses (address, window_start, count) VALUES (?, ?, 1) "
            "ON CONFLICT (address, window_start) DO UPDATE SET count = portal_misses.count + 1",
            address, window_start);
}

// The insert doubles as the test for a repeated delivery: the caller learns from Duplicate that
// the event is already on record, without looking it up first.
std::expected<void, db::Duplicate> insert_webhook(db::Connection& db, const WebhookRow& event) {
    static const std::string sql = kWebhookColumns.insert_sql("webhook_events");
    return db.insert(sql, kWebhookColumns.values(event));
}

// Writes the error code along with the state, so passing none clears an earlier error.
void set_webhook_state(db::Connection& db, const std::string& id, WebhookState state,
                       const std::optional<std::string>& error_code) {
    db.exec("UPDATE webhook_events SET state = ?, error_code = ? WHERE id = ?", state, error_code, id);
}

std::vector<WebhookRow> workspace_webhooks(db::Connection& db, const std::string& ws) {
    static const std::string sql = "SELECT " + kWebhookColumns.list() +
                                   " FROM webhook_events WHERE workspace_id = ? ORDER BY created_at DESC, id LIMIT 100";
    auto cur = db.query(sql, ws);
    return kWebhookColumns.read_all(cur);
}

// The reverse of find_provider_account, for callers that know the account and not the workspace.
std::optional<std::string> account_workspace(db::Connection& db, const std::string& account_id) {
    auto cur = db.query("SELECT workspace_id FROM provider_accounts WHERE account_id = ?", account_id);
    if (!cur.next()) return std::nullopt;
    return cur.get<std::string>(0);
}

std::optional<ProviderAccountRow> find_provider_account(db::Connection& db, const std::string& ws) {
    static const std::string sql =
        "SELECT " + kAccountColumns.list() + " FROM provider_accounts WHERE workspace_id = ?";
    auto cur = db.query(sql, ws);
    if (!cur.next()) return std::nullopt;
    return kAccountColumns.read(cur);
}

// A workspace holds one account: saving a different one replaces it, and account_workspace then no
// longer finds the old id through this workspace.
void save_provider_account(db::Connection& db, const std::string& ws, const ProviderAccountRow& account, Seconds now) {
    db.exec("INSERT INTO provider_accounts (workspace_id, account_id, ready, updated_at) VALUES (?, ?, ?, ?) "
            "ON CONFLICT (workspace_id) DO UPDATE SET account_id = excluded.account_id, ready = excluded.ready, "
            "updated_at = excluded.updated_at",
            ws, account.account_id, account.ready, now);
}

}  // namespace kes::server::store
