#pragma once
// Flushing a folder after a rename, so the new entry reaches the device. Some
// file systems cannot flush folders at all; there the rename is as durable as
// it can be made, and that counts as done rather than as a storage failure.

namespace kes::tracking {

// True when `error` (an errno value from flushing a folder) means the file
// system does not support flushing folders. Pure.
[[nodiscard]] bool folder_flush_unsupported(int error) noexcept;

}  // namespace kes::tracking
