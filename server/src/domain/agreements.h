#pragma once
// A recurring support agreement and its stored states.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "util/time.h"
#include "util/vocabulary.h"

namespace kes::server {

// Only an active agreement bills its periods; a cancelled one no longer changes.
enum class AgreementStatus { Active, Paused, Cancelled };
inline constexpr std::array kAgreementStatusWords{
    Word{AgreementStatus::Active, "active"},
    Word{AgreementStatus::Paused, "paused"},
    Word{AgreementStatus::Cancelled, "cancelled"},
};
constexpr const auto& words_of(AgreementStatus) { return kAgreementStatusWords; }

// How often an agreement bills: on the anchor's day of each month, or every seven days.
enum class Frequency { Monthly, Weekly };
inline constexpr std::array kFrequencyWords{
    Word{Frequency::Monthly, "monthly"},
    Word{Frequency::Weekly, "weekly"},
};
constexpr const auto& words_of(Frequency) { return kFrequencyWords; }

// A recurring support agreement: a fee billed each period of its schedule.
struct Agreement {
    std::string id;
    std::string project_id;
    std::int64_t fee = 0;
    Frequency frequency = Frequency::Monthly;
    std::string anchor;  // the first billing date
    std::string timezone;
    AgreementStatus status = AgreementStatus::Active;
    std::int64_t next_index = 0;  // the next billing date without a period
    std::optional<std::int64_t> next_fee;
    std::optional<std::string> next_fee_from;
    std::optional<std::string> end_date;
    // When the next period is due (local midnight of its date); none unless active.
    std::optional<Seconds> next_due_at;
};

}  // namespace kes::server
