#pragma once
// The JSON type of the command surface. Objects keep their keys in insertion
// order, because answers have a fixed key order ("identity" before "commits").

#include <nlohmann/json.hpp>

namespace kes::desktop {

using Json = nlohmann::ordered_json;

}  // namespace kes::desktop
