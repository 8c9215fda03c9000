/*
 * Bills recurring support by walking a numbered series of dates counted from an anchor day. An
 * agreement's next_index marks the first date not yet handled; generate writes periods for the
 * dates that are due, moves the index on and works out when to look again. Creating, resuming,
 * changing terms and the regular sweep all end in generate, inside a transaction of their own.
 * Pausing a whole project updates the rows directly within the caller's transaction. "Today" means
 * the day in the agreement's time zone, so two agreements can differ at the same moment.
 */
#include "services/agreements.h"

#include "billing/support_schedule.h"
#include "storage/agreement_store.h"
#include "storage/work_store.h"

namespace kes::server::agreements {
namespace {

std::optional<std::int64_t> day_of(const std::optional<std::string>& date) {
    if (!date) return std::nullopt;
    return parse_date(*date);
}

// The stored agreement as the schedule rules read it.
struct Schedule {
    std::int64_t anchor = 0;
    billing::Frequency frequency = billing::Frequency::Monthly;
    // A copy taken at construction: later changes to the row don't reach it.
    billing::ScheduleTerms terms;

    explicit Schedule(const store::AgreementRow& a)
        : anchor(parse_date(a.anchor).value_or(0)),
          frequency(a.frequency),
          terms{a.fee, a.next_fee, day_of(a.next_fee_from), day_of(a.end_date)} {}

    [[nodiscard]] std::int64_t date(std::int64_t index) const { return billing::billing_date(anchor, frequency, index); }
    [[nodiscard]] std::int64_t first_on_or_after(std::int64_t day) const {
        return billing::first_index_on_or_after(anchor, frequency, day);
    }
};

// Gives no time when the agreement isn't active or its next date lies past the end date. A date
// equal to the end date still bills.
std::optional<Seconds> next_due_at(const store::AgreementRow& a) {
    if (a.status != AgreementStatus::Active) return std::nullopt;
    const Schedule schedule(a);
    const auto day = schedule.date(a.next_index);
    if (schedule.terms.end_date && day > *schedule.terms.end_date) return std::nullopt;
    return local_midnight(a.timezone, day);
}

// Writes the periods due by the agreement's local today and moves it on.
void generate(db::Connection& db, const std::string& ws, store::AgreementRow& a, Seconds now) {
    // An agreement that isn't active gets no periods but still passes through below, where its
    // next due time is cleared.
    if (a.status == AgreementStatus::Active) {
        const Schedule schedule(a);
        const auto today = local_day(a.timezone, now);
        // At most kPeriodsPerLook periods come back. With 130 due, 120 are written now and
        // next_index stays on the 121st, whose due time has passed, so the next sweep finds it.
        const auto due = billing::due_periods(schedule.anchor, schedule.frequency, a.next_index, today, schedule.terms,
                                              kPeriodsPerLook);
        for (const auto& period : due) {
            store::PeriodRow row;
            row.agreement_id = a.id;
            row.starts_on = format_date(period.starts_on);
            row.ends_on = format_date(period.ends_on);
            row.fee = period.fee;
            store::insert_period(db, ws, row, now);
            // Moving the index along with each inserted period, in one transaction, keeps a date
            // from being billed twice.
            a.next_index = period.index + 1;
            // Scheduled terms become the agreement's own once they have billed.
            if (schedule.terms.next_fee_from && period.starts_on >= *schedule.terms.next_fee_from) {
                // The loop compares against the copy in `schedule`, so clearing the row's fields
                // here doesn't disturb the periods still to come.
                a.fee = period.fee;
                a.next_fee.reset();
                a.next_fee_from.reset();
            }
        }
    }
    // Must follow the changes to status, end date and next_index, since all three decide the
    // result.
    a.next_due_at = next_due_at(a);
    store::update_agreement(db, ws, a);
}

Outcome<void> check_project_active(db::Connection& db, const std::string& ws, const std::string& project_id,
                                   const std::string& message) {
    const auto project = store::find_project(db, ws, project_id);
    if (!project) return not_found("This project was not found.");
    const auto client = store::find_client(db, ws, project->client_id);
    // A missing or archived client blocks the schedule even when the project itself is active.
    if (project->status != ProjectStatus::Active || !client || client->archived_at) return conflict(message);
    return {};
}

}  // namespace

Outcome<std::string> create(db::Connection& db, const std::string& ws, const NewAgreement& input, Seconds now) {
    db::Transaction tx(db);
    const auto project = store::find_project(db, ws, input.project_id);
    if (!project) return not_found("This project was not found.");
    if (project->model != BillingModel::Support) return conflict("Support schedules belong to recurring support projects.");
    if (auto ok = check_project_active(db, ws, input.project_id, "Reopen the project before scheduling its support.");
        !ok) {
        return std::unexpected(ok.error());
    }
    store::AgreementRow a;
    a.project_id = input.project_id;
    a.fee = input.fee;
    a.frequency = input.frequency;
    a.anchor = format_date(input.anchor);
    a.timezone = input.timezone;
    // The id has to be set before generate runs, because each period row refers to it.
    a.id = store::insert_agreement(db, ws, a, now);
    generate(db, ws, a, now);
    tx.commit();
    return a.id;
}

Outcome<void> set_status(db::Connection& db, const std::string& ws, const std::string& id, AgreementStatus status,
                         Seconds now) {
    db::Transaction tx(db);
    auto a = store::find_agreement(db, ws, id);
    if (!a) return not_found("This schedule was not found.");
    // Asking for the present status succeeds without a write. Standing before the cancelled check,
    // it also lets a repeated cancellation succeed.
    if (a->status == status) return {};
    if (a->status == AgreementStatus::Cancelled) return conflict("This schedule is cancelled and can no longer change.");
    if (status == AgreementStatus::Active) {
        // Needed for resuming alone; a schedule can be paused or cancelled whatever the state of
        // its project.
        if (auto ok = check_project_active(db, ws, a->project_id, "Reopen the project before resuming its schedule.");
            !ok) {
            return std::unexpected(ok.error());
        }
        // Dates that passed while paused are not billed later.
        const auto today = local_day(a->timezone, now);
        // With next_index 3 and today's first date at 6, dates 3 to 5 are skipped. If date 2 is
        // today and already billed, the maximum keeps 3, so it isn't billed again.
        a->next_index = std::max(a->next_index, Schedule(*a).first_on_or_after(today));
    }
    // Set before generate, which reads it: a schedule resumed on a billing date gets that period
    // at once.
    a->status = status;
    generate(db, ws, *a, now);
    tx.commit();
    return {};
}

Outcome<void> change_terms(db::Connection& db, const std::string& ws, const std::string& id, std::int64_t fee,
                           std::optional<std::int64_t> end_date, Seconds now) {
    db::Transaction tx(db);
    auto a = store::find_agreement(db, ws, id);
    if (!a) return not_found("This schedule was not found.");
    if (a->status == AgreementStatus::Cancelled) return conflict("This schedule is cancelled and can no longer change.");
    const Schedule schedule(*a);
    const auto tomorrow = local_day(a->timezone, now) + 1;
    // A date falling today keeps the old fee. With next_index 3 and tomorrow's first date at 5,
    // the new fee starts at 5, and overdue dates 3 and 4 bill at the old one.
    const auto from_index = std::max(a->next_index, schedule.first_on_or_after(tomorrow));
    a->next_fee = fee;
    a->next_fee_from = format_date(schedule.date(from_index));
    // Leaving out the end date removes the one stored before.
    a->end_date = end_date ? std::optional(format_date(*end_date)) : std::nullopt;
    generate(db, ws, *a, now);
    tx.commit();
    return {};
}

void generate_due(db::Connection& db, Seconds now) {
    std::vector<store::DueAgreement> due;
    {
        // The list is read in a short transaction that closes before the writing ones begin.
        db::Transaction read(db, false);
        due = store::due_agreements(db, now);
    }
    for (const auto& d : due) {
        db::Transaction tx(db);
        // Read afresh, since the agreement may have changed after the list was made; if it was
        // paused meanwhile, generate writes no periods.
        auto a = store::find_agreement(db, d.workspace_id, d.agreement_id);
        if (!a) continue;
        generate(db, d.workspace_id, *a, now);
        tx.commit();
    }
}

void pause_project_schedules(db::Connection& db, const std::string& ws, const std::string& project_id) {
    for (auto a : store::project_agreements(db, ws, project_id)) {
        if (a.status != AgreementStatus::Active) continue;
        a.status = AgreementStatus::Paused;
        // The same result generate gives a paused schedule, reached without needing the current
        // time.
        a.next_due_at.reset();
        store::update_agreement(db, ws, a);
    }
}

std::vector<std::string> upcoming_dates(const store::AgreementRow& agreement, std::size_t count) {
    std::vector<std::string> dates;
    if (agreement.status != AgreementStatus::Active) return dates;
    const Schedule schedule(agreement);
    // Starts at next_index, so dates already turned into periods don't appear again.
    for (const auto day : billing::upcoming_dates(schedule.anchor, schedule.frequency, agreement.next_index,
                                                  schedule.terms.end_date, count)) {
        dates.push_back(format_date(day));
    }
    return dates;
}

}  // namespace kes::server::agreements
