/*
 * Classifies time entries and turns their seconds into billable seconds and cents, using integer
 * arithmetic alone.
 */
#include "services/billing_rules.h"

#include <algorithm>

namespace kes::server {

std::string entry_treatment(const std::string& model, bool billable, const std::optional<std::string>& overage_decision) {
    if (!billable || overage_decision == "write_off") return "nonbillable";
    if (overage_decision == "invoice") return "overage";
    return model;
}

std::int64_t billed_seconds(std::int64_t actual, std::int64_t covered, bool billable, std::int64_t rounding_minutes) {
    if (!billable) return 0;
    const std::int64_t seconds = std::max<std::int64_t>(0, actual - covered);
    if (rounding_minutes <= 0) return seconds;
    // With 15-minute steps, 3700 uncovered seconds give (3700 + 899) / 900 = 5 steps, so 4500
    // seconds; an exact multiple stays unchanged.
    const std::int64_t step = rounding_minutes * 60;
    return (seconds + step - 1) / step * step;
}

std::int64_t value_cents(std::int64_t seconds, std::int64_t rate) { return (seconds * rate + 1800) / 3600; }

}  // namespace kes::server
