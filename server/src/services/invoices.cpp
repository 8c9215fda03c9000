/*
 * Turns chosen work into a local draft invoice and carries that draft through editing, review and
 * voiding. Creating a draft loads and checks the sources, has the billing code group them into
 * lines, then stores the invoice and writes its id onto the sources in the same transaction. That
 * id acts as the lock: choosing a source that has one is refused, and voiding clears it. Changes
 * to an existing draft first pass a shared check that it is still local, and they record an event
 * before committing.
 */
#include "services/invoices.h"

#include <algorithm>
#include <cctype>
#include <unordered_map>

#include "billing/money.h"
#include "billing/time_charge.h"
#include "services/project_totals.h"
#include "storage/accounts_store.h"
#include "storage/agreement_store.h"
#include "storage/bucket_store.h"
#include "storage/entry_store.h"
#include "storage/milestone_store.h"
#include "storage/work_store.h"
#include "util/crypto.h"
#include "storage/invoice_store.h"
#include "storage/payment_store.h"

namespace kes::server::invoices {
namespace {

const char* kSourceTaken = "Some of this work is already on another invoice. Refresh and choose again.";
const char* kOtherClient = "Everything on a draft must belong to its client.";
const char* kNotLocal = "Only a local draft can change.";

std::unexpected<ApiError> source_taken() { return api_error(409, "SOURCE_LOCKED", kSourceTaken); }

// This word is stored on the invoice row. A value outside the enum is stored as "project" too,
// because that case shares the default branch.
const char* group_by_name(billing::GroupBy group_by) {
    switch (group_by) {
        case billing::GroupBy::Task:
            return "task";
        case billing::GroupBy::Date:
            return "date";
        case billing::GroupBy::Project:
        default:
            return "project";
    }
}

// "20", "20.5" or "20.25" hours.
std::string hours_text(std::int64_t seconds) {
    // Adding 1800, half of the divisor, rounds to the nearest hundredth of an hour. 73800 seconds
    // give 7381800 / 3600 = 2050, which prints as "20.5"; 180 seconds give 5, which prints as
    // "0.05". The digit arithmetic below expects a value that is not negative.
    const std::int64_t hundredths = (seconds * 100 + 1800) / 3600;
    std::string text = std::to_string(hundredths / 100);
    const auto rest = hundredths % 100;
    if (rest == 0) return text;
    text += '.';
    text += static_cast<char>('0' + rest / 10);
    if (rest % 10 != 0) text += static_cast<char>('0' + rest % 10);
    return text;
}

// Looks up projects once each, within the workspace.
class ProjectCache {
public:
    ProjectCache(db::Connection& db, const std::string& ws) : db_(db), ws_(ws) {}
    // A project that was not found is cached as an empty optional, so a repeated miss costs no
    // second query. The returned pointer stays valid while the cache lives, since an unordered_map
    // does not move its elements when it grows and nothing here erases them.
    const store::ProjectRow* find(const std::string& id) {
        auto found = projects_.find(id);
        if (found == projects_.end()) found = projects_.emplace(id, store::find_project(db_, ws_, id)).first;
        return found->second ? &*found->second : nullptr;
    }

private:
    db::Connection& db_;
    // Held by reference, so the workspace id must outlive the cache.
    const std::string& ws_;
    std::unordered_map<std::string, std::optional<store::ProjectRow>> projects_;
};

// Two pairs of parallel vectors: `time` with `time_rows`, and `items` with `item_rows`. The same
// index must mean the same source in both halves of a pair, because the drafted lines refer to
// their sources by index and create_draft uses that index to pick the row to store.
struct ChosenSources {
    std::vector<store::EntryRow> entries;
    std::vector<billing::TimeSource> time;
    std::vector<store::InvoiceSourceRow> time_rows;  // line ids filled in later
    std::vector<billing::ItemSource> items;
    std::vector<store::InvoiceSourceRow> item_rows;
    std::vector<std::string> milestone_ids, bucket_ids, period_ids;
};

// Loads the entries, checks them all and appends one billing source and one stored row for each.
// It writes nothing to the database, so a refusal halfway leaves no entry locked.
Outcome<void> choose_time(db::Connection& db, const std::string& ws, const store::WorkspaceRow& workspace,
                          const DraftRequest& request, ProjectCache& projects, ChosenSources& chosen) {
    // The request's ids are distinct (its decoder drops repeats).
    chosen.entries = store::find_entries(db, ws, request.time_entry_ids);
    // With distinct ids, a smaller result means that at least one entry does not exist in this
    // workspace.
    if (chosen.entries.size() != request.time_entry_ids.size()) return not_found("Some of the chosen work was not found.");
    for (const auto& entry : chosen.entries) {
        if (entry.invoice_id) return source_taken();
    }
    // Ordering by start time, with the id breaking ties, hands the billing code the same sequence
    // for the same entries, whatever order the request or the query had.
    std::sort(chosen.entries.begin(), chosen.entries.end(), [](const store::EntryRow& a, const store::EntryRow& b) {
        return a.started_at != b.started_at ? a.started_at < b.started_at : a.id < b.id;
    });
    std::unordered_map<std::string, std::string> task_titles;
    for (const auto& entry : chosen.entries) {
        const auto* project = projects.find(entry.project_id);
        if (!project || project->client_id != request.client_id) return invalid(kOtherClient);
        const std::int64_t actual = entry.ended_at - entry.started_at;
        const auto charge = billing::time_charge(
            {project->model, entry.billable, entry.overage_decision, actual, entry.covered_seconds, entry.rate},
            workspace.rounding_minutes);
        // The check needs the computed charge as well as the entry's own fields, so it comes after
        // time_charge. One entry that fails it refuses the whole draft instead of being left out
        // silently.
        if (!billing::is_billable_time(charge, entry.reviewed, entry.description)) {
            return conflict("Only reviewed hourly work with a description can be billed.");
        }
        std::string task_title;
        if (entry.task_id) {
            // try_emplace adds an empty title on the first sight of a task, and only then is the
            // task looked up. A task that cannot be found keeps the empty title, and later entries
            // of that task do not query again.
            auto [title, added] = task_titles.try_emplace(*entry.task_id);
            if (added) {
                const auto task = store::find_task(db, ws, *entry.task_id);
                if (task) title->second = task->title;
            }
            task_title = title->second;
        }
        // The entry is dated by its start in the workspace's time zone, so work begun shortly
        // before local midnight belongs to that day even if UTC has moved on. This push and the
        // one to `time_rows` below must stay paired.
        chosen.time.push_back({project->id, project->name, entry.task_id, std::move(task_title),
                               local_day(workspace.timezone, entry.started_at), charge.billed_seconds, charge.amount});
        store::InvoiceSourceRow row;
        row.kind = SourceKind::Time;
        row.source_id = entry.id;
        row.description = entry.description;
        row.actual_seconds = actual;
        row.billed_seconds = charge.billed_seconds;
        row.rate = entry.rate;
        row.amount = charge.amount;
        chosen.time_rows.push_back(std::move(row));
    }
    return {};
}

// Appends to both item vectors together, which keeps their indexes equal. `line_text` becomes the
// wording of the invoice line, while `source_text` is kept on the source row; for a bucket the
// first adds the prepaid hours and the second is the plain name.
void add_item(ChosenSources& chosen, SourceKind kind, std::string id, std::string line_text,
              std::optional<std::string> source_text, std::int64_t start, std::optional<std::int64_t> end,
              std::int64_t amount) {
    chosen.items.push_back({kind, std::move(line_text), start, end, amount});
    store::InvoiceSourceRow row;
    row.kind = kind;
    row.source_id = std::move(id);
    row.description = std::move(source_text);
    row.amount = amount;
    chosen.item_rows.push_back(std::move(row));
}

// Milestones, buckets and periods are appended in that order, each after its own checks: it
// exists, is on no invoice and belongs to the client. The id lists filled along the way tell
// create_draft which records to lock once the invoice is stored.
Outcome<void> choose_items(db::Connection& db, const std::string& ws, const DraftRequest& request,
                           std::int64_t today, ProjectCache& projects, ChosenSources& chosen) {
    for (const auto& id : request.milestone_ids) {
        const auto m = store::find_milestone(db, ws, id);
        if (!m) return not_found("This milestone was not found.");
        if (m->invoice_id) return source_taken();
        if (m->client_id != request.client_id) return invalid(kOtherClient);
        // Readiness is checked last, so a milestone that is taken or belongs to another client is
        // reported as such first.
        if (!m->ready) return conflict("Mark the milestone ready before billing it.");
        add_item(chosen, SourceKind::Milestone, m->id, m->title, m->title, today, std::nullopt, m->amount);
        chosen.milestone_ids.push_back(m->id);
    }
    for (const auto& id : request.bucket_ids) {
        const auto b = store::find_bucket(db, ws, id);
        if (!b) return not_found("This hour bucket was not found.");
        if (b->invoice_id) return source_taken();
        const auto* project = projects.find(b->project_id);
        if (!project || project->client_id != request.client_id) return invalid(kOtherClient);
        // A bucket with an activation time already counts as funded, even when no invoice is
        // linked to it.
        if (b->activated_at) return conflict("This hour bucket is already funded.");
        add_item(chosen, SourceKind::Bucket, b->id, b->name + " · " + hours_text(b->purchased_seconds) + " prepaid hours",
                 b->name, today, std::nullopt, b->price);
        chosen.bucket_ids.push_back(b->id);
    }
    for (const auto& id : request.period_ids) {
        const auto p = store::find_period(db, ws, id);
        if (!p) return not_found("This support period was not found.");
        if (p->invoice_id) return source_taken();
        const auto* project = projects.find(p->project_id);
        if (!project || project->client_id != request.client_id) return invalid(kOtherClient);
        // The line covers the period's own dates. A start that cannot be parsed falls back to
        // today. The source row gets no description of its own.
        add_item(chosen, SourceKind::Period, p->id, project->name + " support", std::nullopt, parse_date(p->starts_on).value_or(today),
                 parse_date(p->ends_on), p->fee);
        chosen.period_ids.push_back(p->id);
    }
    return {};
}

// Must run inside the caller's transaction, so that the sources come free together with the change
// to the invoice.
void release_sources(db::Connection& db, const std::string& ws, const std::string& invoice_id) {
    project_totals::set_entries_invoice(db, ws, store::entries_on_invoice(db, ws, invoice_id), std::nullopt);
    for (const auto& source : store::invoice_sources(db, invoice_id)) {
        if (source.kind == SourceKind::Milestone) {
            const auto m = store::find_milestone(db, ws, source.source_id);
            // The record is read again and cleared only if it still points at this invoice, so a
            // link to a different invoice is left alone. Buckets and periods follow the same rule.
            if (m && m->invoice_id == invoice_id) store::set_milestone_invoice(db, ws, m->id, std::nullopt);
        } else if (source.kind == SourceKind::Bucket) {
            const auto b = store::find_bucket(db, ws, source.source_id);
            if (b && b->invoice_id == invoice_id) store::set_bucket_invoice(db, ws, b->id, std::nullopt);
        } else if (source.kind == SourceKind::Period) {
            const auto p = store::find_period(db, ws, source.source_id);
            if (p && p->invoice_id == invoice_id) store::set_period_invoice(db, ws, p->id, std::nullopt);
        }
    }
}

// The shared gate for changing a draft. It reads within the transaction its caller has opened, so
// the state it checks and the later update belong to the same unit of work.
Outcome<store::InvoiceRow> local_invoice(db::Connection& db, const std::string& ws, const std::string& id) {
    auto invoice = store::find_invoice(db, ws, id);
    if (!invoice) return not_found("This invoice was not found.");
    if (invoice->issuance_state != IssuanceState::Local) return conflict(kNotLocal);
    return std::move(*invoice);
}

}  // namespace

// All checks come before the first insert, so a refused request has written nothing. On success
// the new invoice's id is returned.
Outcome<std::string> create_draft(db::Connection& db, const std::string& ws, const DraftRequest& request, Seconds now) {
    if (request.time_entry_ids.empty() && request.milestone_ids.empty() && request.period_ids.empty() &&
        request.bucket_ids.empty()) {
        return invalid("Choose at least one piece of work to bill.");
    }
    db::Transaction tx(db);
    const auto workspace = store::find_workspace(db, ws);
    if (!workspace) return not_found("This workspace was not found.");
    const auto client = store::find_client(db, ws, request.client_id);
    if (!client) return not_found("This client was not found.");
    // A day count in the workspace's zone, not a timestamp. The due date adds the payment terms to
    // it as days: day 20000 with terms of 30 falls due on day 20030. Milestone and bucket lines
    // are dated with it too.
    const auto today = local_day(workspace->timezone, now);

    ProjectCache projects(db, ws);
    ChosenSources chosen;
    if (auto ok = choose_time(db, ws, *workspace, request, projects, chosen); !ok) return std::unexpected(ok.error());
    if (auto ok = choose_items(db, ws, request, today, projects, chosen); !ok) return std::unexpected(ok.error());

    // From here on a line knows its sources only as indexes into `chosen.time` and `chosen.items`,
    // so neither vector may be reordered after this call.
    const auto lines = billing::draft_lines(chosen.time, chosen.items, request.group_by);
    if (lines.size() > billing::kMaxInvoiceLines) {
        return invalid("A draft holds at most 500 lines. Choose less work, or group it by project.");
    }
    std::vector<store::InvoiceLineRow> line_rows;
    std::vector<store::InvoiceSourceRow> source_rows;
    std::vector<std::int64_t> amounts;
    line_rows.reserve(lines.size());
    source_rows.reserve(chosen.time_rows.size() + chosen.item_rows.size());
    // Line ids are made before anything is stored, so the source rows can name their line and
    // everything goes into one insert call.
    auto line_ids = new_uuids(lines.size());
    for (std::size_t at = 0; at < lines.size(); ++at) {
        const auto& line = lines[at];
        const auto& line_id = line_ids[at];
        std::optional<std::string> service_end;
        if (line.service_end) service_end = format_date(*line.service_end);
        line_rows.push_back({line_id, line.description, format_date(line.service_start), std::move(service_end),
                             line.source_kind, line.quantity_seconds, line.amount});
        amounts.push_back(line.amount);
        for (const auto index : line.time_sources) {
            // The row is moved out of `chosen`, which relies on each time source belonging to a
            // single line. The line id is then set on the moved row, at its new place.
            source_rows.push_back(std::move(chosen.time_rows[index]));
            source_rows.back().line_id = line_id;
        }
        if (line.item) {
            source_rows.push_back(std::move(chosen.item_rows[*line.item]));
            source_rows.back().line_id = line_id;
        }
    }
    // A new draft starts without discount or tax; both are set later through revise.
    const auto totals = billing::invoice_totals(amounts, 0, 0);
    if (!totals) return invalid(totals.error());

    store::InvoiceRow invoice;
    invoice.id = new_uuid();
    invoice.client_id = client->id;
    invoice.provider = workspace->mode == WorkspaceMode::Demo ? Provider::Demo : Provider::StripeTest;
    invoice.group_by = group_by_name(request.group_by);
    // Due at noon UTC of the day the client's terms end, as the edit dialog sets it.
    invoice.due_at = (today + client->payment_terms) * 86400 + 12 * 3600;
    invoice.subtotal = totals->subtotal;
    invoice.total = totals->total;
    invoice.business = {workspace->name, workspace->business_email, workspace->business_address};
    invoice.client = {client->name, client->email, client->address};
    invoice.created_at = now;
    // The invoice is stored before the sources are pointed at its id. Both steps must share this
    // transaction: an invoice without locks would let the same work be billed twice.
    store::insert_invoice(db, ws, invoice, line_rows, source_rows);

    project_totals::set_entries_invoice(db, ws, chosen.entries, invoice.id);
    for (const auto& id : chosen.milestone_ids) store::set_milestone_invoice(db, ws, id, invoice.id);
    for (const auto& id : chosen.bucket_ids) store::set_bucket_invoice(db, ws, id, invoice.id);
    for (const auto& id : chosen.period_ids) store::set_period_invoice(db, ws, id, invoice.id);
    store::add_invoice_event(db, invoice.id, "draft.created", invoice.revision, now);
    tx.commit();
    return invoice.id;
}

Outcome<void> revise(db::Connection& db, const std::string& ws, const std::string& id, const Revision& revision,
                     Seconds now) {
    db::Transaction tx(db);
    auto invoice = local_invoice(db, ws, id);
    if (!invoice) return std::unexpected(invoice.error());
    // Guards against lost edits. If two people open revision 3 and the first saves, the stored
    // revision becomes 4, and the second save, still based on 3, is refused instead of overwriting
    // the first.
    if (invoice->revision != revision.revision) return changed_elsewhere("invoice");
    const auto lines = store::invoice_lines(db, id);
    std::vector<std::int64_t> amounts;
    // Amounts come from the stored lines, not from the request: a revision can reword a line, but
    // the money changes only through discount and tax.
    for (const auto& line : lines) amounts.push_back(line.amount);
    const auto totals = billing::invoice_totals(amounts, revision.discount, revision.tax_bps);
    if (!totals) return invalid(totals.error());
    // Every line id is checked before the first description is written, so an unknown id cannot
    // leave some lines reworded.
    for (const auto& text : revision.lines) {
        const bool known = std::any_of(lines.begin(), lines.end(), [&](const auto& l) { return l.id == text.id; });
        if (!known) return invalid("A line of this revision is not on the invoice.");
    }
    for (const auto& text : revision.lines) store::set_line_description(db, id, text.id, text.description);
    invoice->memo = revision.memo;
    // A missing due date keeps the stored one. The memo and the purchase reference have no such
    // case: an empty value replaces what was there.
    if (revision.due_at) invoice->due_at = *revision.due_at;
    invoice->po_reference = revision.po_reference;
    // Discount, tax, subtotal and total are taken from the same calculation, so the stored figures
    // belong together.
    invoice->discount = totals->discount;
    invoice->tax_bps = revision.tax_bps;
    invoice->tax = totals->tax;
    invoice->subtotal = totals->subtotal;
    invoice->total = totals->total;
    invoice->revision += 1;
    // An approval was given to the revision before this one.
    invoice->approval_state = ApprovalState::Draft;
    // Cleared along with the state, so the row does not keep naming an approved revision while it
    // is a draft again.
    invoice->approved_revision.reset();
    store::update_invoice(db, ws, *invoice, now);
    store::add_invoice_event(db, id, "revision.saved", invoice->revision, now);
    tx.commit();
    return {};
}

Outcome<void> mark_for_review(db::Connection& db, const std::string& ws, const std::string& id, Seconds now) {
    db::Transaction tx(db);
    auto invoice = local_invoice(db, ws, id);
    if (!invoice) return std::unexpected(invoice.error());
    // A draft already past this state counts as success, with no write and no second event, so
    // repeating the request is harmless and does not pull an approved invoice back to review.
    if (invoice->approval_state != ApprovalState::Draft) return {};
    invoice->approval_state = ApprovalState::Review;
    store::update_invoice(db, ws, *invoice, now);
    store::add_invoice_event(db, id, "review.requested", invoice->revision, now);
    tx.commit();
    return {};
}

// The void state and the release of the sources commit together. Otherwise work could stay locked
// to a dead invoice, or be billed again while the old one is still live.
Outcome<void> void_draft(db::Connection& db, const std::string& ws, const std::string& id, Seconds now) {
    db::Transaction tx(db);
    auto invoice = local_invoice(db, ws, id);
    if (!invoice) return std::unexpected(invoice.error());
    invoice->issuance_state = IssuanceState::Void;
    invoice->voided_at = now;
    store::update_invoice(db, ws, *invoice, now);
    release_sources(db, ws, id);
    store::add_invoice_event(db, id, "draft.voided", invoice->revision, now);
    tx.commit();
    return {};
}

Outcome<InvoiceDetail> detail(db::Connection& db, const std::string& ws, const std::string& id) {
    db::Transaction read(db, false);
    // This lookup is the one that ties the invoice to the workspace. The line, source, event and
    // operation queries below take the invoice id alone, so they must come after it.
    auto invoice = store::find_invoice(db, ws, id);
    if (!invoice) return not_found("This invoice was not found.");
    InvoiceDetail d;
    d.invoice = std::move(*invoice);
    d.lines = store::invoice_lines(db, id);
    d.sources = store::invoice_sources(db, id);
    d.timeline = store::invoice_events(db, id);
    // The client id is read from `d.invoice`, because the local `invoice` has been moved from by
    // now.
    d.profile = store::find_profile(db, ws, d.invoice.client_id);
    // Settled operations live on in the timeline; the list holds what waits or needs attention.
    for (auto& op : store::invoice_operations(db, id)) {
        if (op.state != OperationState::Succeeded) d.operations.push_back(std::move(op));
    }
    return d;
}

// An id starting "3fa9c1d2" shows as "DRAFT-3FA9C1D2" until a number is set. The result is for
// display; it is not stored here.
std::string display_number(const store::InvoiceRow& invoice) {
    if (invoice.number) return *invoice.number;
    std::string number = "DRAFT-" + invoice.id.substr(0, 8);
    // The cast to unsigned char is required, since toupper is undefined for negative char values.
    for (auto& c : number) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return number;
}

}  // namespace kes::server::invoices
