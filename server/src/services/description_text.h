#pragma once
// The deterministic description templates: pure functions over plain text, no
// I/O. Every text that reaches a suggestion goes through `redact_text` first, so
// links, payment and code-host keys and credentials never appear in a client
// description.

#include <string>
#include <string_view>
#include <vector>

namespace kes::server::descriptions {

// The styles a caller may ask for; any other value is "professional".
inline constexpr std::string_view kStyles[] = {"concise", "professional", "detailed", "technical"};

// The longest description an entry or invoice line accepts, in characters.
inline constexpr std::size_t kMaxDescription = 2000;

struct Redacted {
    std::string text;
    bool removed = false;  // a key, credential or link was replaced
};

// In order: control characters to spaces; payment-provider keys, code-host
// access tokens and AI-provider keys to "[redacted]"; "password", "secret",
// "token" or "api key" followed by ":" or "=" and a value to
// "[redacted credential]"; http(s) links to "[link omitted]"; then trimmed.
[[nodiscard]] Redacted redact_text(std::string_view text);

// The template sentence for a development session on `branch`. A non-blank
// `note` wins (redacted, cut to 2,000 characters).
[[nodiscard]] std::string describe_branch(std::string_view branch, std::string_view style, std::string_view note);

struct NotesDraft {
    std::string description;
    std::vector<std::size_t> used;  // indexes of the notes the description holds
    bool removed = false;           // redaction changed a used note
    bool left_out_for_length = false;
};

// One client-facing description combining time-entry notes in `style`. Blank
// notes (after redaction) and repeats are skipped; notes that would push the
// text past 2,000 characters are left out. `used` is empty when no note is usable.
[[nodiscard]] NotesDraft describe_notes(const std::vector<std::string>& notes, std::string_view style);

}  // namespace kes::server::descriptions
