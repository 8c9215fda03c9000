#pragma once
// Calls a command through a dispatcher and waits for its answer, as the page would.

#include <future>
#include <string_view>

#include "dispatcher.h"

namespace kes::desktop::testing {

inline Answer call(Dispatcher& dispatcher, std::string_view name, Json arguments = Json::object()) {
    std::promise<Answer> answer;
    auto result = answer.get_future();
    dispatcher.dispatch(name, std::move(arguments),
                        [answer = std::move(answer)](Answer value) mutable { answer.set_value(std::move(value)); });
    return result.get();
}

}  // namespace kes::desktop::testing
