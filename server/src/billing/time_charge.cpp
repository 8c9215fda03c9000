/*
 * Prices one time entry: the treatment is chosen first, and it then decides whether seconds are
 * billed and whether they are worth money. Prepaid coverage comes off before rounding, so only the
 * remainder is rounded up.
 */
#include "billing/time_charge.h"

#include <algorithm>

#include "billing/money.h"

namespace kes::server::billing {
namespace {

std::string_view treatment_of(const TimeWork& work, std::int64_t uncovered) {
    if (!work.billable) return "nonbillable";
    if (work.model == BillingModel::Hourly) return "hourly";
    if (work.model == BillingModel::Fixed) return "fixed";
    if (work.model == BillingModel::Support) return "support";
    // Only prepaid work gets this far, so an overage decision cannot affect the other models.
    if (uncovered == 0) return "prepaid";
    if (work.overage_decision == OverageDecision::Invoice) return "hourly";
    if (work.overage_decision == OverageDecision::WriteOff) return "nonbillable";
    return "overage";
}

std::int64_t round_up(std::int64_t seconds, std::int64_t rounding_minutes) {
    if (rounding_minutes <= 0) return seconds;
    const std::int64_t step = rounding_minutes * 60;
    // With 15 minutes the step is 900: 901 seconds become 1800, while 900 and 0 stay as they are.
    return (seconds + step - 1) / step * step;
}

}  // namespace

TimeCharge time_charge(const TimeWork& work, std::int64_t rounding_minutes) {
    const std::int64_t uncovered = std::max<std::int64_t>(0, work.actual_seconds - work.covered_seconds);
    TimeCharge charge;
    charge.treatment = treatment_of(work, uncovered);
    if (!counts_as_billable(charge.treatment)) return charge;
    charge.billed_seconds = round_up(uncovered, rounding_minutes);
    // An undecided overage keeps its billed seconds but has an amount of 0.
    if (is_hourly_charge(charge.treatment)) charge.amount = time_amount(charge.billed_seconds, work.rate);
    return charge;
}

bool is_billable_time(const TimeCharge& charge, bool reviewed, std::string_view description) {
    const bool blank = description.find_first_not_of(" \t\r\n") == std::string_view::npos;
    return is_hourly_charge(charge.treatment) && reviewed && !blank;
}

}  // namespace kes::server::billing
