#pragma once
// One look at an approved repository: branch, head commit and a fingerprint of
// its files' paths, sizes and modification times. File contents are never read.
// Runs Git three times (blocking); shares no state.

#include "kes/result.h"
#include "kes/tracking/records.h"

namespace kes::tracking {

// Reads only the repository's `path` and `fileId`.
[[nodiscard]] Result<Sample> sample(const Repository& repository);

// The first step of `sample`, without Git: fails with the "moved or changed
// identity" message unless `path` is still canonical and still the folder
// whose identity was recorded at approval.
[[nodiscard]] Result<void> verify_identity(const Repository& repository);

}  // namespace kes::tracking
