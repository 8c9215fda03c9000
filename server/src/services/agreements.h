#pragma once
// Recurring support agreements: creation, pause, resume and cancellation,
// future terms, and the periods generated on each billing date in the
// agreement's time zone. Periods never charge anyone; they wait in the billing
// inbox for a draft.

#include <optional>
#include <string>
#include <vector>

#include "domain.h"
#include "db/database.h"
#include "domain/agreements.h"

namespace kes::server::agreements {

// Periods generated for one agreement in one look; the rest follow at the next.
inline constexpr std::size_t kPeriodsPerLook = 120;

struct NewAgreement {
    std::string project_id;
    std::int64_t fee = 0;
    Frequency frequency = Frequency::Monthly;
    std::int64_t anchor = 0;  // the first billing date
    std::string timezone;  // a valid zone name
};

// Creates the schedule of an active support project; periods already due are generated at once.
[[nodiscard]] Outcome<std::string> create(db::Connection& db, const std::string& ws, const NewAgreement& input,
                                          Seconds now);

// "active" (resume: dates missed while paused are skipped), "paused" or
// "cancelled" (final).
[[nodiscard]] Outcome<void> set_status(db::Connection& db, const std::string& ws, const std::string& id,
                                       AgreementStatus status, Seconds now);

// A new fee from the first billing date after today, and the last billing date
// (none: no end). Periods already generated or missed keep their terms.
[[nodiscard]] Outcome<void> change_terms(db::Connection& db, const std::string& ws, const std::string& id,
                                         std::int64_t fee, std::optional<std::int64_t> end_date, Seconds now);

// Generates the due periods of every workspace's active agreements, one
// transaction per agreement.
void generate_due(db::Connection& db, Seconds now);

// Pauses the project's active schedules, inside the caller's transaction: a
// completed or archived project, or an archived client, starts no new periods.
void pause_project_schedules(db::Connection& db, const std::string& ws, const std::string& project_id);

// The next billing dates ("YYYY-MM-DD") a schedule will bill on (none unless active).
[[nodiscard]] std::vector<std::string> upcoming_dates(const Agreement& agreement, std::size_t count);

}  // namespace kes::server::agreements
