#pragma once
// The stored states of a recurring support agreement.

#include <array>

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

}  // namespace kes::server
