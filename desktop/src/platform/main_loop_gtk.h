#pragma once
// Runs GUI work on the GTK main loop. Every GTK call of the program goes through
// here when it starts on another thread.

#include <functional>
#include <future>
#include <memory>

#include <glib.h>

namespace kes::desktop::gtk {

// Queues `work` on the main loop and returns at once. Callable from any thread.
inline void post_to_main(std::function<void()> work) {
    auto* task = new std::function<void()>(std::move(work));
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        task, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// Runs `work` on the main loop and waits for its result. On the main thread it
// runs at once. A worker must never call this while the main loop waits on it.
template <class T>
T run_on_main(std::function<T()> work) {
    if (g_main_context_is_owner(g_main_context_default())) {
        return work();
    }
    auto promise = std::make_shared<std::promise<T>>();
    auto result = promise->get_future();
    post_to_main([promise, work = std::move(work)] { promise->set_value(work()); });
    return result.get();
}

}  // namespace kes::desktop::gtk
