#include "services.h"

#include <cstdlib>

#include "kes/text.h"

namespace kes::desktop {

std::optional<std::string> ProcessEnvironment::get(const std::string& name) const {
    // Read-only use of the environment; the program never changes it after start.
    const char* value = std::getenv(name.c_str());  // NOLINT(concurrency-mt-unsafe)
    if (value == nullptr || !is_valid_utf8(value)) {
        return std::nullopt;
    }
    return std::string(value);
}

}  // namespace kes::desktop
