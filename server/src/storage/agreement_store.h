#pragma once
// Storage of recurring support agreements and the periods they generate,
// scoped by workspace id. Dates are "YYYY-MM-DD".

#include <optional>
#include <string>
#include <vector>

#include "db/database.h"
#include "domain/agreements.h"
#include "util/time.h"

namespace kes::server::store {

// An agreement is stored as its domain record is.
using AgreementRow = Agreement;

std::string insert_agreement(db::Connection& db, const std::string& ws, const AgreementRow& a, Seconds now);
// Writes every field but the project, anchor, frequency and zone.
void update_agreement(db::Connection& db, const std::string& ws, const AgreementRow& a);
[[nodiscard]] std::optional<AgreementRow> find_agreement(db::Connection& db, const std::string& ws,
                                                         const std::string& id);
[[nodiscard]] std::vector<AgreementRow> list_agreements(db::Connection& db, const std::string& ws);
[[nodiscard]] std::vector<AgreementRow> project_agreements(db::Connection& db, const std::string& ws,
                                                           const std::string& project_id);

struct DueAgreement {
    std::string workspace_id;
    std::string agreement_id;
};
// Active agreements of every workspace whose next period is due at `now`.
[[nodiscard]] std::vector<DueAgreement> due_agreements(db::Connection& db, Seconds now);

struct PeriodRow {
    std::string id;
    std::string agreement_id;
    std::string project_id;  // the agreement's; read only
    std::string starts_on;
    std::string ends_on;
    std::int64_t fee = 0;
    std::optional<std::string> invoice_id;
};

// Adds the period unless the agreement already has one on that date.
void insert_period(db::Connection& db, const std::string& ws, const PeriodRow& p, Seconds now);
void set_period_invoice(db::Connection& db, const std::string& ws, const std::string& id,
                        const std::optional<std::string>& invoice_id);
[[nodiscard]] std::optional<PeriodRow> find_period(db::Connection& db, const std::string& ws, const std::string& id);
// Every unbilled period, and the billed ones starting on or after `since`; newest
// first. Without the project, left empty: a workspace keeps a period per month of
// every agreement, and the caller that lists them knows each agreement's project.
void visit_periods(db::Connection& db, const std::string& ws, const std::string& since,
                   const db::RowVisitor<PeriodRow>& each);
// The periods not on a live invoice, oldest first.
[[nodiscard]] std::vector<PeriodRow> unbilled_periods(db::Connection& db, const std::string& ws);

}  // namespace kes::server::store
