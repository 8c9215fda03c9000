#pragma once
// What one time entry is worth: its billing treatment, its billed seconds and
// its hourly amount. Every figure of an entry (snapshot, totals, exports,
// invoice sources) comes from here. Pure; thread-safe.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "domain/work.h"

namespace kes::server::billing {

struct TimeWork {
    BillingModel model = BillingModel::Hourly;  // the project's
    bool billable = true;
    std::optional<OverageDecision> overage_decision;
    std::int64_t actual_seconds = 0;
    std::int64_t covered_seconds = 0;  // drawn from prepaid buckets
    std::int64_t rate = 0;  // the entry's rate snapshot, cents per hour
};

struct TimeCharge {
    // "hourly", "fixed", "prepaid", "support", "nonbillable" or "overage".
    std::string_view treatment;
    // Uncovered seconds rounded up to the workspace increment; 0 when non-billable.
    std::int64_t billed_seconds = 0;
    // Half-up cents of the billed seconds, only for work that is an hourly charge.
    std::int64_t amount = 0;
};

// Prepaid time beyond its coverage is an "overage" until decided: "invoice"
// makes it an hourly charge, "write_off" takes it out of billing. The decision
// means nothing for other models or for fully covered time.
[[nodiscard]] TimeCharge time_charge(const TimeWork& work, std::int64_t rounding_minutes);

[[nodiscard]] inline bool is_hourly_charge(std::string_view treatment) { return treatment == "hourly"; }
[[nodiscard]] inline bool counts_as_billable(std::string_view treatment) { return treatment != "nonbillable"; }

// Time a draft may bill: an hourly charge, reviewed, with a description the
// client can read.
[[nodiscard]] bool is_billable_time(const TimeCharge& charge, bool reviewed, std::string_view description);

}  // namespace kes::server::billing
