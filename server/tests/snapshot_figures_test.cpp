// The snapshot's figures from plain rows, without a database.

#include <gtest/gtest.h>

#include "services/snapshot_figures.h"
#include "storage/invoice_store.h"
#include "storage/payment_store.h"
#include "storage/entry_store.h"

namespace kes::server::testing {
namespace {

// The literal has to parse, because the optional result is dereferenced at once.
Seconds at(const char* timestamp) { return *parse_timestamp(timestamp); }

// The rate is in cents an hour, so 12000 is $120. The billable flag and the invoice id keep their
// defaults, and a test that needs other values sets them on the returned row.
store::EntryRow entry(const char* id, const char* project, const char* start, const char* end) {
    store::EntryRow e;
    e.id = id;
    e.project_id = project;
    e.started_at = at(start);
    e.ended_at = at(end);
    e.rate = 12000;
    return e;
}

store::ClientRow client(const char* id, const char* name) {
    store::ClientRow c;
    c.id = id;
    c.name = name;
    return c;
}

// The model must be a word that parses as a BillingModel. Rates and fee stay unset, so the figures
// fall back to the workspace's rates unless a test fills them in.
store::ProjectRow project(const char* id, const char* client_id, const char* model) {
    store::ProjectRow p;
    p.id = id;
    p.client_id = client_id;
    p.model = *parse_word<BillingModel>(model);
    return p;
}

// One row stands for each case that the figures treat differently, so a wrong sum points to the
// rule that broke. The period is the seven days from 2 March, in UTC.
TEST(SnapshotFigures, EntriesPeriodAndProjectsFromPlainRows) {
    store::WorkspaceRow workspace;
    workspace.timezone = "UTC";
    workspace.rounding_minutes = 15;
    workspace.capacity_seconds = 10 * 3600;  // a week
    workspace.target_rate = 10000;
    workspace.cost_rate = 5000;
    const std::vector<store::ClientRow> clients = {client("acme", "Acme"), client("idle", "Idle")};
    // The third project names a client that is not in the list, to show what becomes of a project
    // whose client is gone.
    std::vector<store::ProjectRow> projects = {project("hourly", "acme", "hourly"), project("fixed", "acme", "fixed"),
                                               project("orphan", "gone", "hourly")};
    // This overrides the workspace's 5000 for one project; the others must still show the
    // workspace's rate.
    projects[0].cost_rate = 7000;
    projects[1].fee = 50000;
    // The totals come in another order than the projects and have no row for the orphan, so they
    // must be matched by id, and a project without a row counts zero seconds.
    const std::vector<store::ProjectTotals> totals = {{"fixed", 10 * 3600, 10 * 3600, 0}, {"hourly", 7200, 3600, 900}};

    auto nonbillable = entry("nonbillable", "hourly", "2026-03-03T09:00:00Z", "2026-03-03T10:00:00Z");
    nonbillable.billable = false;
    auto invoiced = entry("invoiced", "hourly", "2026-03-04T09:00:00Z", "2026-03-04T10:00:00Z");
    invoiced.invoice_id = "inv";
    const std::vector<store::EntryRow> entries = {
        entry("rounded", "hourly", "2026-03-02T09:00:00Z", "2026-03-02T10:07:00Z"),
        nonbillable,
        invoiced,
        entry("before", "hourly", "2026-03-01T23:00:00Z", "2026-03-02T01:00:00Z"),
        entry("fee", "fixed", "2026-03-05T09:00:00Z", "2026-03-05T11:00:00Z"),
        entry("lost client", "orphan", "2026-03-05T12:00:00Z", "2026-03-05T13:00:00Z"),
        entry("lost project", "deleted", "2026-03-05T12:00:00Z", "2026-03-05T13:00:00Z"),
    };
    // Issued in the period and part paid; issued before it and unpaid; a draft owes nothing.
    std::vector<store::InvoiceRow> invoices(3);
    // All three invoices start out equal, so the sums below differ by state, date and paid amount
    // alone. The third keeps its default state and is the draft.
    for (auto& i : invoices) {
        i.client_id = "acme";
        i.total = 40000;
    }
    invoices[0].issuance_state = IssuanceState::Issued;
    invoices[0].issued_at = at("2026-03-03T12:00:00Z");
    invoices[0].paid_amount = 15000;
    invoices[1].issuance_state = IssuanceState::Issued;
    invoices[1].issued_at = at("2026-02-20T12:00:00Z");
    const auto from = *parse_date("2026-03-02");
    // Payments, adjustments and project cash are left out of the braces and so take their
    // defaults; the cash figures have a test of their own.
    const auto f = snapshot_figures({workspace, clients, projects, totals, entries, invoices}, from, from + 7);

    struct Expected {
        const char* id;
        const char* treatment;
        std::int64_t actual;
        std::int64_t billed;
    };
    // Billed time is rounded up per entry: 67 minutes become 75, the next multiple of 15, while
    // whole hours stay as they are. The entry from before the period keeps both its hours here,
    // although the period's sums clip it.
    const Expected expected[] = {
        {"rounded", "hourly", 67 * 60, 75 * 60},  // up to whole quarter hours
        {"nonbillable", "nonbillable", 3600, 0},
        {"invoiced", "hourly", 3600, 3600},
        {"before", "hourly", 7200, 7200},
        {"fee", "fixed", 7200, 7200},
    };
    // The size is asserted first because the loop indexes both lists. Comparing by index also pins
    // the result to the order of the input rows.
    ASSERT_EQ(f.entries.size(), std::size(expected));  // entries without a project or client are left out
    for (std::size_t i = 0; i < f.entries.size(); ++i) {
        EXPECT_EQ(f.entries[i].entry->id, expected[i].id);
        EXPECT_EQ(f.entries[i].treatment, expected[i].treatment) << expected[i].id;
        EXPECT_EQ(f.entries[i].actual_seconds, expected[i].actual) << expected[i].id;
        EXPECT_EQ(f.entries[i].billed_seconds, expected[i].billed) << expected[i].id;
        EXPECT_EQ(f.entries[i].client->name, "Acme");
    }

    // Only unbilled hourly work that starts inside the period is eligible: 75 minutes at $120.
    EXPECT_EQ(f.eligible_value, 15000);
    // The entry that starts before the period counts only its hour inside it.
    EXPECT_EQ(f.period.actual_seconds, 67 * 60 + 3600 + 3600 + 3600 + 7200);
    // This is the sum above without the nonbillable hour: 4020 + 3600 + 3600 + 7200 = 18420
    // seconds. It uses the 67 minutes worked, not the 75 billed.
    EXPECT_EQ(f.period.billable_seconds, 67 * 60 + 3600 + 3600 + 7200);
    EXPECT_EQ(f.period.daily.size(), 7u);
    // Utilization sets billable time against capacity: 18420 of 36000 seconds, about 0.51. The
    // period is exactly one week, so the weekly capacity applies unscaled.
    EXPECT_DOUBLE_EQ(*f.capacity_utilization, (67.0 * 60 + 3600 + 3600 + 7200) / (10 * 3600));

    // What is owed does not depend on the period: 40000 less the 15000 paid, plus the whole of the
    // invoice issued in February.
    EXPECT_EQ(f.outstanding, 25000 + 40000);
    // Issued value goes by the issue date and takes the full total, so the part payment does not
    // lower it and the February invoice is not in it.
    EXPECT_EQ(f.issued_value, 40000);

    // A client without projects still gets a row, with zeros. The orphan project is counted for
    // neither client.
    ASSERT_EQ(f.clients.size(), 2u);
    EXPECT_EQ(f.clients[0].project_count, 2);
    EXPECT_EQ(f.clients[0].outstanding, 65000);
    EXPECT_EQ(f.clients[1].project_count, 0);
    EXPECT_EQ(f.clients[1].outstanding, 0);

    struct ExpectedProject {
        const char* id;
        std::string_view client_name;
        std::int64_t actual;
        std::optional<std::int64_t> cost_rate;
        std::int64_t underquote;
    };
    // The actual seconds come from the totals, not from the period's entries: the hourly project
    // shows 7200, though its entries listed above add up to more.
    const ExpectedProject expected_projects[] = {
        {"hourly", "Acme", 7200, 7000, 0},  // its own cost rate
        // Ten hours at the workspace's $100 target against a $500 fee.
        {"fixed", "Acme", 10 * 3600, 5000, 100000 - 50000},
        {"orphan", "", 0, 5000, 0},
    };
    // Unlike its entry, the orphan project itself is kept, with an empty client name.
    ASSERT_EQ(f.projects.size(), std::size(expected_projects));
    for (std::size_t i = 0; i < f.projects.size(); ++i) {
        const auto& p = f.projects[i];
        const auto& want = expected_projects[i];
        EXPECT_EQ(p.project->id, want.id);
        EXPECT_EQ(p.client_name, want.client_name) << want.id;
        EXPECT_EQ(p.actual_seconds, want.actual) << want.id;
        EXPECT_EQ(p.target_rate, 10000) << want.id;
        EXPECT_EQ(p.cost_rate, want.cost_rate) << want.id;
        EXPECT_EQ(p.underquote, want.underquote) << want.id;
    }
}

TEST(SnapshotFigures, NoCapacityNoWorkMeansNoRatios) {
    store::WorkspaceRow workspace;
    workspace.timezone = "Europe/Berlin";
    const std::vector<store::ClientRow> clients;
    const std::vector<store::ProjectRow> projects;
    const std::vector<store::ProjectTotals> totals;
    const std::vector<store::EntryRow> entries;
    const std::vector<store::InvoiceRow> invoices;
    const auto f = snapshot_figures({workspace, clients, projects, totals, entries, invoices}, *parse_date("2026-03-02"),
                                    *parse_date("2026-03-09"));
    // With no capacity set there is nothing to divide by, so the ratio is absent rather than zero.
    EXPECT_FALSE(f.capacity_utilization.has_value());
    EXPECT_FALSE(f.period.utilization.has_value());
    EXPECT_EQ(f.eligible_value, 0);
}

}  // namespace
}  // namespace kes::server::testing

namespace kes::server::testing {
namespace {

// The period's money is summed from payments and adjustments, while each project's earnings come
// from its own cash row and its tracked hours.
TEST(SnapshotFigures, CashRefundsAndFeesOfThePeriodAndEachProjectsEarnings) {
    store::WorkspaceRow workspace;
    workspace.timezone = "UTC";
    workspace.cost_rate = 5000;
    const std::vector<store::ClientRow> clients = {client("acme", "Acme")};
    const std::vector<store::ProjectRow> projects = {project("paid", "acme", "hourly"), project("unpaid", "acme", "hourly")};
    const std::vector<store::ProjectTotals> totals = {{"paid", 7200, 7200, 0}, {"unpaid", 3600, 3600, 0}};
    const std::vector<store::EntryRow> entries;
    const std::vector<store::InvoiceRow> invoices;
    const auto payment = [](const char* when, std::int64_t amount, std::int64_t fee) {
        store::PaymentRow p;
        p.amount = amount;
        p.fee = fee;
        p.received_at = at(when);
        return p;
    };
    // The payments lie one second either side of both edges. The start is included and the end is
    // not, so 20'000 + 5'000 count; one wrong edge would give 26'000 or 32'000.
    const std::vector<store::PaymentRow> payments = {payment("2026-02-28T23:59:59Z", 1'000, 10),
                                                     payment("2026-03-01T00:00:00Z", 20'000, 300),
                                                     payment("2026-03-07T23:59:59Z", 5'000, 0),
                                                     payment("2026-03-08T00:00:00Z", 7'000, 70)};
    store::AdjustmentRow refund;
    refund.kind = AdjustmentKind::Refund;
    refund.amount = 2'500;
    refund.created_at = at("2026-03-03T12:00:00Z");
    // The dispute copies the refund's amount and date, so if it were counted as a refund the sum
    // would be 5'000.
    store::AdjustmentRow dispute = refund;
    dispute.kind = AdjustmentKind::Dispute;
    const std::vector<store::AdjustmentRow> adjustments = {refund, dispute};
    // This differs from the period's 25'000 on purpose of the check: a project's cash is taken
    // from this row, not added up from the payments.
    const std::vector<store::ProjectCash> cash = {{"paid", 30'000}};

    const auto f = snapshot_figures(
        {workspace, clients, projects, totals, entries, invoices, payments, adjustments, cash}, *parse_date("2026-03-01"),
        *parse_date("2026-03-08"));
    EXPECT_EQ(f.cash, 25'000);
    EXPECT_EQ(f.fees, 300);
    EXPECT_EQ(f.refunds, 2'500);
    ASSERT_EQ(f.projects.size(), 2u);
    EXPECT_EQ(f.projects[0].cash, 30'000);
    EXPECT_EQ(f.projects[0].realized_rate, 15'000);     // 300.00 over two hours
    EXPECT_EQ(f.projects[0].contribution, 20'000);      // less two hours at 50.00
    EXPECT_DOUBLE_EQ(*f.projects[0].contribution_margin, 20'000.0 / 30'000.0);
    // A project without a cash row has no cash and no rate, which is different from having earned
    // zero.
    EXPECT_FALSE(f.projects[1].cash.has_value());
    EXPECT_FALSE(f.projects[1].realized_rate.has_value());
}

}  // namespace
}  // namespace kes::server::testing
