/*
 * Builds in-memory records without touching disk or Git. A repository's path, server id, identity
 * and file id all derive from its id, so two repositories with different ids differ in each of
 * them.
 */
#pragma once
// Small builders for tracker tests: plain records with the fields the tests care about.

#include <string>

#include "kes/tracking/records.h"
#include "kes/tracking/vocabulary.h"

namespace kes::tracking::test {

inline Repository observed_repository(std::string id, std::string workspace = "w1") {
    Repository repository;
    repository.id = std::move(id);
    repository.workspace_id = std::move(workspace);
    // Reads repository.id because the parameter has already been moved from.
    repository.server_id = "server-" + repository.id;
    repository.identity = "local/" + repository.id;
    repository.name = "app";
    repository.path = "/home/dev/code/" + repository.id;
    repository.branch = "main";
    repository.mode = std::string(mode::automatic);
    repository.file_id = "1:" + repository.id;
    return repository;
}

inline Sample sample(std::uint64_t fingerprint, std::string head = "h0", std::string branch = "main") {
    return Sample{std::move(branch), std::move(head), fingerprint};
}

inline Session session(std::string id, std::string repository_id, std::string_view state, Time started, Time ended) {
    Session s;
    s.id = std::move(id);
    s.repository_id = std::move(repository_id);
    s.branch = "main";
    s.started_at = started;
    s.ended_at = ended;
    s.state = std::string(state);
    // Each built session therefore starts with one evidence entry, which tests that count entries
    // must include.
    s.event(started, kind::started, detail::started);
    return s;
}

}  // namespace kes::tracking::test
