#pragma once
// A change sent with an Idempotency-Key, from its claim to its stored reply.
// One request thread uses it. Call claim(); when it answers a reply (the stored
// reply of the completed change), send that; otherwise run the handler and
// pass its outcome to finish(). Only a completed (2xx) change is kept for
// replay: a refusal, a failure or an exception leaves no record of the key, so
// the corrected retry under the same key runs.

#include <optional>

#include "app/in_flight_keys.h"
#include "app/pipeline.h"
#include "db/database.h"

namespace kes::server {

class KeyedChange {
public:
    // `one_transaction`: the claim, the change and its stored reply commit together
    // (see Route::one_transaction).
    KeyedChange(db::Connection& db, InFlightKeys& in_flight, ChangeKey key, bool one_transaction);
    ~KeyedChange();
    KeyedChange(const KeyedChange&) = delete;
    KeyedChange& operator=(const KeyedChange&) = delete;

    // None: the key is ours, run the change. A reply: the change already completed.
    // 409 while another request runs it, 422 when the key was used for another change.
    [[nodiscard]] Outcome<std::optional<Reply>> claim(Seconds now);

    // Keeps a completed change's reply (its text, unless `secret`) and commits;
    // releases the key otherwise.
    void finish(const Outcome<Reply>& outcome, bool secret);

private:
    db::Connection& db_;
    ChangeKey key_;
    InFlightKeys::Entry running_;
    bool one_transaction_;
    std::optional<db::Transaction> unit_;
    bool claimed_ = false;
};

}  // namespace kes::server
