#pragma once
// The figures of the workspace snapshot, worked out from rows already read:
// each entry's treatment and billed seconds; the period's totals, eligible
// value, capacity use, what is owed and what was issued; each client's project
// count and balance; each project's rates and underquote. Pure: no database and no JSON. The figures point into the
// rows they were made from, which must outlive them.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "services/metrics.h"
#include "storage/accounts_store.h"
#include "storage/entry_store.h"
#include "storage/project_totals_store.h"
#include "storage/invoice_store.h"
#include "storage/payment_store.h"
#include "storage/work_store.h"

namespace kes::server {

struct SnapshotRows {
    const store::WorkspaceRow& workspace;
    const std::vector<store::ClientRow>& clients;
    const std::vector<store::ProjectRow>& projects;
    const std::vector<store::ProjectTotals>& totals;  // lifetime, of projects with entries
    const std::vector<store::EntryRow>& entries;      // touching the period, in the order listed
    const std::vector<store::InvoiceRow>& invoices;
    std::span<const store::PaymentRow> payments = {};
    std::span<const store::AdjustmentRow> adjustments = {};
    std::span<const store::ProjectCash> project_cash = {};  // lifetime
};

struct EntryFigures {
    const store::EntryRow* entry = nullptr;
    const store::ProjectRow* project = nullptr;
    const store::ClientRow* client = nullptr;
    std::string_view treatment;
    std::int64_t actual_seconds = 0;
    std::int64_t billed_seconds = 0;
};

struct ClientFigures {
    const store::ClientRow* client = nullptr;
    std::int64_t project_count = 0;
    std::int64_t outstanding = 0;  // cents still owed on issued invoices
};

struct ProjectFigures {
    const store::ProjectRow* project = nullptr;
    std::string_view client_name;
    // Lifetime totals; zero for a project without entries.
    std::int64_t actual_seconds = 0;
    std::int64_t billable_seconds = 0;
    std::int64_t eligible_value = 0;
    // The project's own rates, else the workspace's.
    std::optional<std::int64_t> target_rate;
    std::optional<std::int64_t> cost_rate;
    // What a fixed fee falls short of the time at the target rate, cents.
    std::int64_t underquote = 0;
    // Lifetime cash received for the project; with time worked, what it earned
    // per hour; with a cost rate, what is left after the time's cost, and that
    // as a share of the cash. None without what each needs.
    std::optional<std::int64_t> cash;
    std::optional<std::int64_t> realized_rate;
    std::optional<std::int64_t> contribution;
    std::optional<double> contribution_margin;
};

struct SnapshotFigures {
    PeriodTotals period;
    // Unbilled hourly work that started in the period, cents.
    std::int64_t eligible_value = 0;
    // Billable seconds over the workspace's weekly capacity for the period's length.
    std::optional<double> capacity_utilization;
    // Still owed on issued invoices, and the totals of those issued in the period, cents.
    std::int64_t outstanding = 0;
    std::int64_t issued_value = 0;
    // Money received in the period, refunded in it, and the provider's fees on what was received, cents.
    std::int64_t cash = 0;
    std::int64_t refunds = 0;
    std::int64_t fees = 0;
    std::vector<ClientFigures> clients;
    std::vector<ProjectFigures> projects;
    std::vector<EntryFigures> entries;  // without the entries whose project or client is missing
};

// The figures of the local days [from_day, to_day) in the workspace's time zone.
[[nodiscard]] SnapshotFigures snapshot_figures(const SnapshotRows& rows, std::int64_t from_day, std::int64_t to_day);

}  // namespace kes::server
