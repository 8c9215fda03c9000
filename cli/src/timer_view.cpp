#include "timer_view.h"

#include <nlohmann/json.hpp>

#include "calendar.h"

namespace kes::cli {
namespace {

constexpr const char* unexpected_reply = "The workspace sent a timer this tool cannot read.";

// A missing member and one that is not a string both give empty text, so names and descriptions
// are optional here.
std::string text_of(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

}  // namespace

Result<std::optional<TimerView>> read_timer(const nlohmann::json& reply) {
    if (!reply.is_object()) return fail(unexpected_reply);
    const auto timer = reply.find("timer");
    // A reply without a "timer" member counts as idle, just like an explicit null.
    if (timer == reply.end() || timer->is_null()) return std::optional<TimerView>();
    if (!timer->is_object()) return fail(unexpected_reply);

    TimerView view;
    view.state = text_of(*timer, "state");
    view.project_id = text_of(*timer, "project_id");
    view.project_name = text_of(*timer, "project_name");
    view.client_name = text_of(*timer, "client_name");
    view.description = text_of(*timer, "description");
    const auto version = timer->find("version");
    const auto accumulated = timer->find("accumulated_seconds");
    if ((view.state != "running" && view.state != "paused") || version == timer->end() ||
        !version->is_number_integer() || accumulated == timer->end() || !accumulated->is_number_integer()) {
        return fail(unexpected_reply);
    }
    view.version = version->get<std::int64_t>();
    view.elapsed_seconds = accumulated->get<long long>();
    // A paused timer has no open segment, so neither timestamp is read for it.
    if (view.state == "running") {
        const auto now = parse_timestamp(text_of(reply, "serverTime"));
        const auto since = parse_timestamp(text_of(*timer, "segment_started_at"));
        if (!now || !since) return fail(unexpected_reply);
        // The open segment is added to the finished ones: 600 accumulated seconds and a segment
        // begun 30 seconds before serverTime give 630.
        if (*now > *since) view.elapsed_seconds += (*now - *since).count();
    }
    return std::optional<TimerView>(std::move(view));
}

nlohmann::json timer_json(const std::optional<TimerView>& timer) {
    if (!timer) return {{"state", "idle"}};
    return {{"state", timer->state},
            {"project_id", timer->project_id},
            {"project", timer->project_name},
            {"client", timer->client_name},
            {"description", timer->description},
            {"elapsed_seconds", timer->elapsed_seconds}};
}

std::string describe_recorded(const TimerView& stopped) {
    std::string line = "Recorded " + format_elapsed(stopped.elapsed_seconds) + " on " + stopped.project_name;
    if (!stopped.client_name.empty()) line += " (" + stopped.client_name + ")";
    return line + " as a time entry.";
}

std::string describe_timer(const std::optional<TimerView>& timer) {
    if (!timer) return "Idle: no timer is running.";
    std::string line = timer->state == "running" ? "Running  " : "Paused   ";
    line += format_elapsed(timer->elapsed_seconds) + "  " + timer->project_name;
    if (!timer->client_name.empty()) line += " (" + timer->client_name + ")";
    if (!timer->description.empty()) line += "  \"" + timer->description + "\"";
    return line;
}

}  // namespace kes::cli
