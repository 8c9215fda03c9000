#include "storage/agreement_store.h"

#include "db/columns.h"
#include "util/crypto.h"

namespace kes::server::store {
namespace {

// What update_agreement writes; the rest is fixed when the agreement is made.
constexpr db::Columns kAgreementFields{
    db::column("fee", &AgreementRow::fee),
    db::column("status", &AgreementRow::status),
    db::column("next_index", &AgreementRow::next_index),
    db::column("next_fee", &AgreementRow::next_fee),
    db::column("next_fee_from", &AgreementRow::next_fee_from),
    db::column("end_date", &AgreementRow::end_date),
    db::column("next_due_at", &AgreementRow::next_due_at),
};
constexpr auto kAgreementColumns =
    db::Columns{
        db::column("id", &AgreementRow::id),
        db::column("project_id", &AgreementRow::project_id),
        db::column("frequency", &AgreementRow::frequency),
        db::column("anchor", &AgreementRow::anchor),
        db::column("timezone", &AgreementRow::timezone),
    } +
    kAgreementFields;

constexpr db::Columns kDueColumns{
    db::column("workspace_id", &DueAgreement::workspace_id),
    db::column("id", &DueAgreement::agreement_id),
};

// project_id is left out because insert_period builds its INSERT from this list and
// support_periods is not where the project is read from.
constexpr db::Columns kPeriodColumns{
    db::column("id", &PeriodRow::id),
    db::column("agreement_id", &PeriodRow::agreement_id),
    db::column("starts_on", &PeriodRow::starts_on),
    db::column("ends_on", &PeriodRow::ends_on),
    db::column("fee", &PeriodRow::fee),
    db::column("invoice_id", &PeriodRow::invoice_id),
};

// The project comes from the agreement (alias a).
constexpr db::Columns kPeriodProjectColumns{db::column("a.project_id", &PeriodRow::project_id)};

// Ends in a space so that callers can append their WHERE directly. The project column must stay
// last, where read_periods looks for it.
const std::string& select_period_sql() {
    static const std::string sql = "SELECT " + kPeriodColumns.list("s") + ", " + kPeriodProjectColumns.list() +
                                   " FROM support_periods s JOIN agreements a ON a.id = s.agreement_id ";
    return sql;
}

std::vector<PeriodRow> read_periods(db::Cursor& cur) {
    return db::read_all(cur, [](const db::Cursor& row) {
        auto p = kPeriodColumns.read(row);
        kPeriodProjectColumns.read_into(row, p, kPeriodColumns.count);
        return p;
    });
}

}  // namespace

// Returns the id that was stored, which is a new one if the given row had none. The copy lets the
// id be filled in without touching the caller's row.
std::string insert_agreement(db::Connection& db, const std::string& ws, const AgreementRow& a, Seconds now) {
    static const std::string sql = kAgreementColumns.insert_sql("agreements", "workspace_id, created_at");
    AgreementRow row = a;
    if (row.id.empty()) row.id = new_uuid();
    // ws and now are bound ahead of the row's values, in the order of the extra columns named in
    // the SQL above.
    db.exec(sql, ws, now, kAgreementColumns.values(row));
    return row.id;
}

void update_agreement(db::Connection& db, const std::string& ws, const AgreementRow& a) {
    static const std::string sql = kAgreementFields.update_sql("agreements", "id = ? AND workspace_id = ?");
    db.exec(sql, kAgreementFields.values(a), a.id, ws);
}

// An agreement of another workspace gives the same empty result as an unknown id.
std::optional<AgreementRow> find_agreement(db::Connection& db, const std::string& ws, const std::string& id) {
    static const std::string sql =
        "SELECT " + kAgreementColumns.list() + " FROM agreements WHERE id = ? AND workspace_id = ?";
    auto cur = db.query(sql, id, ws);
    if (!cur.next()) return std::nullopt;
    return kAgreementColumns.read(cur);
}

std::vector<AgreementRow> list_agreements(db::Connection& db, const std::string& ws) {
    static const std::string sql =
        "SELECT " + kAgreementColumns.list() + " FROM agreements WHERE workspace_id = ? ORDER BY created_at, id";
    auto cur = db.query(sql, ws);
    return kAgreementColumns.read_all(cur);
}

std::vector<AgreementRow> project_agreements(db::Connection& db, const std::string& ws,
                                             const std::string& project_id) {
    static const std::string sql = "SELECT " + kAgreementColumns.list() +
                                   " FROM agreements WHERE workspace_id = ? AND project_id = ? ORDER BY id";
    auto cur = db.query(sql, ws, project_id);
    return kAgreementColumns.read_all(cur);
}

std::vector<DueAgreement> due_agreements(db::Connection& db, Seconds now) {
    static const std::string sql =
        "SELECT " + kDueColumns.list() + " FROM agreements WHERE next_due_at <= ? AND status = 'active'";
    auto cur = db.query(sql, now);
    return kDueColumns.read_all(cur);
}

// Returns no id, because on a clash the row it prepared is not the one stored.
void insert_period(db::Connection& db, const std::string& ws, const PeriodRow& p, Seconds now) {
    static const std::string sql = kPeriodColumns.insert_sql("support_periods", "workspace_id, created_at");
    PeriodRow row = p;
    if (row.id.empty()) row.id = new_uuid();
    // A period already generated for this date (a look that raced this one) is the expected clash.
    (void)db.insert(sql, ws, now, kPeriodColumns.values(row));
}

// Replaces whatever invoice was set. Passing none releases the period, so unbilled_periods returns
// it again.
void set_period_invoice(db::Connection& db, const std::string& ws, const std::string& id,
                        const std::optional<std::string>& invoice_id) {
    db.exec("UPDATE support_periods SET invoice_id = ? WHERE id = ? AND workspace_id = ?", invoice_id, id, ws);
}

std::optional<PeriodRow> find_period(db::Connection& db, const std::string& ws, const std::string& id) {
    // The `s.` prefixes are needed because the joined agreements table has id and workspace_id
    // columns too.
    static const std::string sql = select_period_sql() + "WHERE s.id = ? AND s.workspace_id = ?";
    auto cur = db.query(sql, id, ws);
    auto rows = read_periods(cur);
    if (rows.empty()) return std::nullopt;
    return std::move(rows.front());
}

// With since = "2024-03-01", a billed period starting "2024-02-01" is skipped, while an unbilled
// one of that date is still visited. Comparing the dates as text works because YYYY-MM-DD sorts in
// calendar order.
void visit_periods(db::Connection& db, const std::string& ws, const std::string& since,
                   const db::RowVisitor<PeriodRow>& each) {
    static const std::string sql = "SELECT " + kPeriodColumns.list() +
                                   " FROM support_periods WHERE workspace_id = ? AND (invoice_id IS NULL OR starts_on >= ?) "
                                   "ORDER BY starts_on DESC, id";
    auto cur = db.query(sql, ws, since);
    kPeriodColumns.visit(cur, each);
}

std::vector<PeriodRow> unbilled_periods(db::Connection& db, const std::string& ws) {
    static const std::string sql =
        select_period_sql() + "WHERE s.workspace_id = ? AND s.invoice_id IS NULL ORDER BY s.starts_on, s.id";
    auto cur = db.query(sql, ws);
    return read_periods(cur);
}

}  // namespace kes::server::store
