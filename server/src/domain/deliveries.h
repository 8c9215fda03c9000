#pragma once
// The stored states of an outgoing mail.

#include <array>

#include "util/vocabulary.h"

namespace kes::server {

// Queued or sending until the mailer answers; "outbox" is kept without a transport to send it.
enum class DeliveryState { Queued, Sending, Sent, Outbox, Failed };
inline constexpr std::array kDeliveryStateWords{
    Word{DeliveryState::Queued, "queued"}, Word{DeliveryState::Sending, "sending"}, Word{DeliveryState::Sent, "sent"},
    Word{DeliveryState::Outbox, "outbox"}, Word{DeliveryState::Failed, "failed"},
};
constexpr const auto& words_of(DeliveryState) { return kDeliveryStateWords; }

// What an outgoing mail carries, and so how a retry rebuilds it.
enum class DeliveryKind { SignInLink, Invoice, Digest };
inline constexpr std::array kDeliveryKindWords{
    Word{DeliveryKind::SignInLink, "sign_in_link"},
    Word{DeliveryKind::Invoice, "invoice"},
    Word{DeliveryKind::Digest, "digest"},
};
constexpr const auto& words_of(DeliveryKind) { return kDeliveryKindWords; }

}  // namespace kes::server
