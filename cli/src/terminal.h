#pragma once
// The tool's conversation on a terminal: reading a credential without echo and
// asking for a confirmation. Both write their prompt to standard error, so
// standard output stays clean for scripts.

#include <string>
#include <string_view>

#include "kes/result.h"

namespace kes::cli {

[[nodiscard]] bool input_is_terminal();

// The credential, without surrounding white space: typed or pasted at a prompt
// that does not echo when standard input is a terminal, else the whole of
// standard input (for scripts: `kes login < file`).
[[nodiscard]] Result<std::string> read_credential();

// Asks `question` on the terminal; true only for an answer of "y" or "yes".
[[nodiscard]] bool confirm(std::string_view question);

}  // namespace kes::cli
