#pragma once
// The review records as replies show them: repositories with their branch
// rules, development sessions with their evidence, commit suggestions,
// notifications and close progress. Pure; built as JSON trees, whose keys
// come out in sorted order.

#include <vector>

#include <nlohmann/json.hpp>

#include "storage/review_store.h"
#include "storage/session_store.h"

namespace kes::server {

[[nodiscard]] nlohmann::json repositories_json(const std::vector<store::RepositoryRow>& rows);
[[nodiscard]] nlohmann::json sessions_json(const std::vector<store::SessionView>& rows);
[[nodiscard]] nlohmann::json suggestions_json(const std::vector<store::SuggestionRow>& rows);
[[nodiscard]] nlohmann::json notifications_json(const std::vector<store::NotificationRow>& rows);
[[nodiscard]] nlohmann::json closes_json(const std::vector<store::CloseRow>& rows);

}  // namespace kes::server
