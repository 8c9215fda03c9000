#pragma once
// Pure billing rules shared by entries, metrics and exports.

#include <cstdint>
#include <optional>
#include <string>

namespace kes::server {

// "nonbillable", "overage" or the project's model.
[[nodiscard]] std::string entry_treatment(const std::string& model, bool billable,
                                          const std::optional<std::string>& overage_decision);

// Billable seconds after coverage, rounded up to whole increments of `rounding_minutes`
// (0: no rounding); 0 for non-billable work.
[[nodiscard]] std::int64_t billed_seconds(std::int64_t actual, std::int64_t covered, bool billable,
                                          std::int64_t rounding_minutes);

// Cents for `seconds` at `rate` cents per hour, rounded half-up to the cent.
[[nodiscard]] std::int64_t value_cents(std::int64_t seconds, std::int64_t rate);

// True when the treatment becomes an hourly charge.
[[nodiscard]] inline bool is_hourly_charge(const std::string& treatment) {
    return treatment == "hourly" || treatment == "overage";
}

}  // namespace kes::server
