#pragma once
// Clients and their projects as requests give them, services take them and
// storage keeps them.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "util/time.h"
#include "util/vocabulary.h"

namespace kes::server {

// Only an active project takes new work.
enum class ProjectStatus { Active, Completed, Archived };
inline constexpr std::array kProjectStatusWords{
    Word{ProjectStatus::Active, "active"},
    Word{ProjectStatus::Completed, "completed"},
    Word{ProjectStatus::Archived, "archived"},
};
constexpr const auto& words_of(ProjectStatus) { return kProjectStatusWords; }

// How a project's work is billed.
enum class BillingModel { Hourly, Fixed, Prepaid, Support };
inline constexpr std::array kBillingModelWords{
    Word{BillingModel::Hourly, "hourly"},
    Word{BillingModel::Fixed, "fixed"},
    Word{BillingModel::Prepaid, "prepaid"},
    Word{BillingModel::Support, "support"},
};
constexpr const auto& words_of(BillingModel) { return kBillingModelWords; }

// What becomes of prepaid time beyond its coverage: billed by the hour, or written off.
enum class OverageDecision { Invoice, WriteOff };
inline constexpr std::array kOverageDecisionWords{
    Word{OverageDecision::Invoice, "invoice"},
    Word{OverageDecision::WriteOff, "write_off"},
};
constexpr const auto& words_of(OverageDecision) { return kOverageDecisionWords; }

struct Client {
    std::string id;
    std::string name;
    std::string email;
    std::string address;
    std::optional<std::int64_t> default_rate;
    std::int64_t payment_terms = 14;
    std::string color;
    std::optional<Seconds> archived_at;
};

struct Project {
    std::string id;
    std::string client_id;
    std::string name;
    std::string description;
    BillingModel model = BillingModel::Hourly;
    ProjectStatus status = ProjectStatus::Active;
    std::optional<std::int64_t> rate;
    std::int64_t fee = 0;
    std::optional<std::int64_t> estimate_seconds;
    std::optional<std::int64_t> cost_rate;
    std::optional<std::int64_t> target_rate;
    std::string color;
};

}  // namespace kes::server
