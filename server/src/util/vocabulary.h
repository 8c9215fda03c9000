#pragma once
// Stored vocabularies: an enum whose values are kept (in the database and in
// replies) as fixed words. Each enum has one table of its words, found by
// `words_of(E{})` beside the enum, so storage binds and reads the enum as its
// word and a stored word outside the table is a storage error, never a default.
//
//   enum class Light { Red, Green };
//   inline constexpr std::array kLightWords{Word{Light::Red, "red"}, Word{Light::Green, "green"}};
//   constexpr const auto& words_of(Light) { return kLightWords; }

#include <optional>
#include <string_view>
#include <type_traits>

#include <nlohmann/json_fwd.hpp>

namespace kes::server {

template <class E>
struct Word {
    E value;
    std::string_view text;
};

template <class E>
concept Vocabulary = std::is_enum_v<E> && requires { words_of(E{}); };

// The stored word of `value`.
template <Vocabulary E>
[[nodiscard]] constexpr std::string_view word(E value) {
    for (const auto& w : words_of(E{})) {
        if (w.value == value) return w.text;
    }
    return {};
}

// The value stored as `text`; nullopt when the table has no such word.
template <Vocabulary E>
[[nodiscard]] constexpr std::optional<E> parse_word(std::string_view text) {
    for (const auto& w : words_of(E{})) {
        if (w.text == text) return w.value;
    }
    return std::nullopt;
}

}  // namespace kes::server

// A vocabulary in a JSON value is its word, never its number.
template <kes::server::Vocabulary E>
struct nlohmann::adl_serializer<E, void> {
    template <class BasicJson>
    static void to_json(BasicJson& j, E value) {
        j = kes::server::word(value);
    }
};
