#pragma once
// Allocator settings for a server whose replies run to hundreds of kilobytes.
// Call once at process start, before threads begin serving; the settings are
// the process's, so the benches call it as the server's main does.

namespace kes::server {

// By default the C library maps each such reply buffer fresh from the kernel
// and hands freed memory back after every request, so every page of the next
// reply faults again (most of a large snapshot's cost under load). Buffers up
// to 4 MB come from the heap instead, and up to 8 MB free at its top is kept.
void keep_reply_memory();

}  // namespace kes::server
