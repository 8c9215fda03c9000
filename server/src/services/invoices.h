#pragma once
// Invoice drafts up to approval: a draft for one client from chosen billable
// sources, revisions while it is local, review, and voiding, which releases
// every source. A source sits on at most one live invoice at a time; while it
// does it is locked. Each call runs in its own transaction.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "billing/invoice_lines.h"
#include "db/database.h"
#include "domain.h"
#include "domain/invoices.h"
#include "domain/payments.h"

namespace kes::server::invoices {

struct DraftRequest {
    std::string client_id;
    std::vector<std::string> time_entry_ids;
    std::vector<std::string> milestone_ids;
    std::vector<std::string> period_ids;
    std::vector<std::string> bucket_ids;
    billing::GroupBy group_by = billing::GroupBy::Project;
};

[[nodiscard]] Outcome<std::string> create_draft(db::Connection& db, const std::string& ws, const DraftRequest& request,
                                                Seconds now);

struct LineText {
    std::string id;
    std::string description;
};

struct Revision {
    std::int64_t revision = 0;  // the revision the change is based on
    std::string memo;
    std::optional<Seconds> due_at;
    std::string po_reference;
    std::int64_t discount = 0;
    std::int64_t tax_bps = 0;
    std::vector<LineText> lines;
};

// A new revision of a local draft; any approval returns to "draft".
[[nodiscard]] Outcome<void> revise(db::Connection& db, const std::string& ws, const std::string& id,
                                   const Revision& revision, Seconds now);
[[nodiscard]] Outcome<void> mark_for_review(db::Connection& db, const std::string& ws, const std::string& id,
                                            Seconds now);
// Discards a local draft and returns its sources to the billing inbox.
[[nodiscard]] Outcome<void> void_draft(db::Connection& db, const std::string& ws, const std::string& id, Seconds now);

struct InvoiceDetail {
    Invoice invoice;
    std::vector<InvoiceLine> lines;
    std::vector<InvoiceSource> sources;
    std::vector<InvoiceEvent> timeline;
    std::optional<PaymentProfile> profile;  // the client's saved payment method
    std::vector<PaymentOperation> operations;  // those not settled as succeeded
};
[[nodiscard]] Outcome<InvoiceDetail> detail(db::Connection& db, const std::string& ws, const std::string& id);

// "DRAFT-" and the start of the id until an invoice is issued with its number.
[[nodiscard]] std::string display_number(const Invoice& invoice);

}  // namespace kes::server::invoices
