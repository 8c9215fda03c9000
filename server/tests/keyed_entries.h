#pragma once
// Time entries written with idempotency keys by tests that kill servers while
// they write. Each entry is described by its key, so a time export shows how
// often each change landed.

#include <httplib.h>

#include <cstdint>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "util/time.h"

namespace kes::server::testing {

struct KeyedEntry {
    std::string key;
    nlohmann::json body;
    int status = 0;      // 0: no answer (the server died first)
    std::string answer;  // the reply's text when answered
};

// Five minutes of work on `project` from `start`, described by `key`.
inline KeyedEntry keyed_entry(const std::string& project, std::string key, std::int64_t start) {
    KeyedEntry change;
    change.body = {{"projectId", project},
                   {"description", key},
                   {"startedAt", format_timestamp(start)},
                   {"endedAt", format_timestamp(start + 300)},
                   {"acknowledgeOverlap", true}};
    change.key = std::move(key);
    return change;
}

// Sends the change under its key to the server on `port`; status 0 when no answer came.
inline void send_entry(int port, const std::string& token, KeyedEntry& change) {
    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(2, 0);
    client.set_read_timeout(20, 0);
    change.status = 0;
    change.answer.clear();
    if (auto r = client.Post("/api/v1/entries", {{"Authorization", "Bearer " + token}, {"Idempotency-Key", change.key}},
                             change.body.dump(), "application/json")) {
        change.status = r->status;
        change.answer = r->body;
    }
}

// The entries of a time export per description that starts with `prefix`.
inline std::map<std::string, int> entries_per_key(const std::string& csv, const std::string& prefix) {
    std::map<std::string, int> entries;
    const auto marker = "," + prefix;
    for (auto at = csv.find(marker); at != std::string::npos; at = csv.find(marker, at + 1)) {
        const auto end = csv.find(',', at + 1);
        ++entries[csv.substr(at + 1, end - at - 1)];
    }
    return entries;
}

}  // namespace kes::server::testing
