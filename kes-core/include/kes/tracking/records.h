#pragma once
// The activity tracker's records. One `Tracker` exists per process; the shell
// keeps it behind the tracking lock, and every member below expects the caller
// to hold that lock. Nothing here locks or keeps global state.
//
// Enumerated values (session states, evidence kinds, modes) stay plain strings
// so a value this build does not know survives loading and saving unchanged.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kes/result.h"

namespace kes::tracking {

class ChangeHint;

// Whole seconds since the Unix epoch.
using Time = std::uint64_t;

// One look at one repository (in memory only). Equal when all three fields are.
struct Sample {
    std::string branch;
    std::string head;
    std::uint64_t fingerprint = 0;

    bool operator==(const Sample&) const = default;
};

struct Evidence {
    Time at = 0;
    std::string kind;
    std::string detail;

    bool operator==(const Evidence&) const = default;
};

struct Settings {
    std::uint64_t idle_seconds = 600;
    std::uint64_t merge_seconds = 300;
    std::uint64_t minimum_seconds = 300;

    // Nothing when the thresholds are in range, else the one message for every
    // range failure. Stores nothing.
    [[nodiscard]] Result<void> validate() const;

    bool operator==(const Settings&) const = default;
};

struct Session {
    std::string id;
    std::string repository_id;
    std::string branch;
    Time started_at = 0;
    Time ended_at = 0;
    std::uint64_t inferred_seconds = 0;
    std::vector<Evidence> evidence;
    std::string state;

    // "active" or "paused"; any other state, known or not, counts as closed.
    [[nodiscard]] bool is_open() const noexcept;

    // Appends one evidence entry unless the session already holds the cap.
    void event(Time at, std::string_view kind, std::string_view detail);

    bool operator==(const Session&) const = default;
};

struct Repository {
    std::string id;
    std::string workspace_id;
    std::optional<std::string> server_id;
    std::string identity;
    std::string name;
    std::string path;
    std::optional<std::string> remote;
    std::string branch;
    std::optional<std::string> default_branch;
    std::string mode;
    std::optional<Time> last_activity;
    std::optional<std::string> error;
    std::string file_id;
    std::optional<Sample> baseline;  // in memory only

    bool operator==(const Repository&) const = default;
};

// One entry handed to `Tracker::observe`: a repository and its sample or the
// message of a failed sample.
struct Observation {
    std::string repository_id;
    Result<Sample> sample;
};

struct Tracker {
    std::vector<Repository> repositories;
    std::vector<Session> sessions;
    Settings settings;
    std::vector<std::string> workspaces;
    std::optional<Time> last_observation;  // in memory only

    // Reads the store at `path`. A missing store gives a new tracker and writes
    // nothing; open sessions are closed with "interrupted" evidence.
    [[nodiscard]] static Result<Tracker> load(const std::filesystem::path& path);

    // Rewrites the whole store at `path` through a temporary file and an atomic
    // rename, flushed to the device (the file and its folder). A store that
    // already holds these exact bytes (a regular owner-only file) is left alone.
    [[nodiscard]] Result<void> save(const std::filesystem::path& path) const;

    // Approves the repository containing `path` for `workspace_id`, or refreshes
    // an earlier approval of it. Runs Git (up to four commands). Returns a copy.
    [[nodiscard]] Result<Repository> add(const std::filesystem::path& path, std::string_view workspace_id);

    // Samples every repository of `workspace_id` that is due and observes the
    // results at `now`. Runs Git; never fails (failures land on the repositories).
    void poll(std::string_view workspace_id, Time now);
    // The same, keeping a repository's previous sample (its baseline) where
    // `hint` vouches that nothing changed since it was taken; the identity check
    // still runs. Repositories that are not due are forgotten by the hint.
    void poll(std::string_view workspace_id, Time now, ChangeHint& hint);

    // Infers sessions from samples taken at `now`. Pure: no I/O; never fails.
    void observe(std::span<const Observation> samples, Time now);

    // Completes every open session of `repository_id` with `reason`.
    void finish(std::string_view repository_id, std::string_view reason);

    // Forgets every baseline and the previous observation time.
    void reset_baselines() noexcept;

    [[nodiscard]] Repository* find_repository(std::string_view id) noexcept;
    [[nodiscard]] const Repository* find_repository(std::string_view id) const noexcept;

    bool operator==(const Tracker&) const = default;
};

}  // namespace kes::tracking
