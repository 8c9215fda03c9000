#pragma once
// The text of format_timestamp held in place, for lists that write thousands of
// timestamps: a std::string of that length is allocated for each one.

#include <cstddef>
#include <string_view>

#include "util/time.h"

namespace kes::server {

class TimestampText {
public:
    explicit TimestampText(Seconds at);
    [[nodiscard]] std::string_view view() const { return {text_, size_}; }

private:
    char text_[32];  // holds the widest year a Seconds reaches
    std::size_t size_ = 0;
};

}  // namespace kes::server
