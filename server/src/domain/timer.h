/*
 * Ties each timer state and action to the lower-case word that names it. The words_of overloads
 * ignore their argument's value: its enum type alone picks the table, so a new enumerator needs
 * its own Word entry in the array beside it.
 */
#pragma once
// The workspace timer's stored states and the actions a request asks of it.

#include <array>

#include "util/vocabulary.h"

namespace kes::server {

enum class TimerState { Running, Paused, Stopped };
inline constexpr std::array kTimerStateWords{
    Word{TimerState::Running, "running"},
    Word{TimerState::Paused, "paused"},
    Word{TimerState::Stopped, "stopped"},
};
constexpr const auto& words_of(TimerState) { return kTimerStateWords; }

enum class TimerAction { Start, Switch, Pause, Resume, Stop };
inline constexpr std::array kTimerActionWords{
    Word{TimerAction::Start, "start"},   Word{TimerAction::Switch, "switch"}, Word{TimerAction::Pause, "pause"},
    Word{TimerAction::Resume, "resume"}, Word{TimerAction::Stop, "stop"},
};
constexpr const auto& words_of(TimerAction) { return kTimerActionWords; }

}  // namespace kes::server
