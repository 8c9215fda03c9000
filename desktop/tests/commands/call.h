#pragma once
// Calls a command through a dispatcher, as the page would: `call` waits for the
// answer, `call_async` hands back a future of it.

#include <future>
#include <string_view>

#include "dispatcher.h"

namespace kes::desktop::testing {

inline std::future<Answer> call_async(Dispatcher& dispatcher, std::string_view name, Json arguments = Json::object()) {
    std::promise<Answer> answer;
    auto result = answer.get_future();
    dispatcher.dispatch(name, std::move(arguments),
                        [answer = std::move(answer)](Answer value) mutable { answer.set_value(std::move(value)); });
    return result;
}

inline Answer call(Dispatcher& dispatcher, std::string_view name, Json arguments = Json::object()) {
    return call_async(dispatcher, name, std::move(arguments)).get();
}

}  // namespace kes::desktop::testing
