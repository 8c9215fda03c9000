#include "services/sign_in_limits.h"

#include <initializer_list>

#include "auth/attempt_limit.h"
#include "storage/attempt_store.h"

namespace kes::server::sign_in_limits {
namespace {

struct Cap {
    LimitedAttempt kind;
    AttemptLimit limit;
    const char* refusal;
};

constexpr Cap kLinksForEmail{LimitedAttempt::LinkForEmail, {5, 3600},
                             "Too many sign-in links were asked for this e-mail address."};
constexpr Cap kLinksFromAddress{LimitedAttempt::LinkFromAddress, {20, 3600},
                                "Too many sign-in links were asked for from this address."};
constexpr Cap kDemosFromAddress{LimitedAttempt::DemoFromAddress, {30, 3600},
                                "Too many demo workspaces were opened from this address."};

struct Attempt {
    const Cap& cap;
    const std::string& subject;
};

// One short write transaction, so two instances racing for the last allowed
// attempt cannot both see room for it: one waits for the other's commit, or
// clashes and runs again here, without running the rest of its request again.
// Caps are checked in order and the attempt is counted under all of them only
// when all allow it.
Outcome<void> count_attempt(db::Connection& db, std::initializer_list<Attempt> attempts, Seconds now) {
    return db::retry_conflicts([&]() -> Outcome<void> {
        db::Transaction tx(db);
        for (const auto& a : attempts) {
            const auto start = window_start(a.cap.limit, now);
            const auto recent = store::recent_attempts(db, a.cap.kind, a.subject, start);
            if (const auto wait = wait_before_attempt(recent, a.cap.limit, now)) {
                return api_error(429, "RATE_LIMITED",
                                 std::string(a.cap.refusal) + " Try again in " + retry_wait_text(*wait) + ".");
            }
        }
        for (const auto& a : attempts) {
            store::forget_attempts(db, a.cap.kind, window_start(a.cap.limit, now));
            store::add_attempt(db, a.cap.kind, a.subject, now);
        }
        tx.commit();
        return {};
    });
}

}  // namespace

Outcome<void> count_demo_sign_in(db::Connection& db, const std::string& address, Seconds now) {
    return count_attempt(db, {{kDemosFromAddress, address}}, now);
}

Outcome<void> count_sign_in_link(db::Connection& db, const std::string& email, const std::string& address,
                                 Seconds now) {
    return count_attempt(db, {{kLinksFromAddress, address}, {kLinksForEmail, email}}, now);
}

}  // namespace kes::server::sign_in_limits
