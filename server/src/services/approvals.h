#pragma once
// Approval of one invoice revision for one action. "send" issues a local draft
// to the client; "charge" collects what is due from the client's saved card,
// which must carry consent (a local draft is issued first). Approving queues a
// payment operation for the worker; nothing reaches a provider here. Own
// transaction.

#include <string>

#include "db/database.h"
#include "domain.h"
#include "domain/payments.h"

namespace kes::server::approvals {

struct Approval {
    std::int64_t revision = 0;         // the revision the user reviewed
    ApprovalAction action = ApprovalAction::Send;
    std::int64_t confirmed_total = 0;  // the total the user saw
};

// Refused on a stale revision or total, a void, paid or queued invoice, "send"
// for an invoice already issued, "charge" without a consented saved card or
// while an earlier charge waits to be reconciled.
[[nodiscard]] Outcome<void> approve(db::Connection& db, const std::string& ws, const std::string& invoice_id,
                                    const Approval& approval, Seconds now);

}  // namespace kes::server::approvals
