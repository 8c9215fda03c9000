#pragma once
// Reads and checks the fields of a JSON request body. Each reader returns the
// field's value (or its default) and records the first failure; `check()`
// reports it as a 400 with a sentence naming the field. Fields that no reader
// asks for are ignored, which is how unnamed fields are dropped.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "http/context.h"
#include "util/vocabulary.h"

namespace kes::server {

inline constexpr std::int64_t kMaxMoney = 100'000'000;

class Fields {
public:
    explicit Fields(const Json& body) : body_(body) {}

    [[nodiscard]] bool has(std::string_view name) const;

    // A string of at most `max` characters, taken as sent.
    std::string text(std::string_view name, std::size_t max, std::string fallback = "");
    std::optional<std::string> optional_text(std::string_view name, std::size_t max);
    // A required string, trimmed of white space, of `min` to `max` characters.
    std::string trimmed(std::string_view name, std::size_t min, std::size_t max);
    std::string uuid(std::string_view name);
    std::optional<std::string> nullish_uuid(std::string_view name);
    std::optional<std::string> optional_uuid(std::string_view name) { return nullish_uuid(name); }
    std::int64_t integer(std::string_view name, std::int64_t min, std::int64_t max);
    std::int64_t integer_or(std::string_view name, std::int64_t min, std::int64_t max, std::int64_t fallback);
    std::optional<std::int64_t> nullish_integer(std::string_view name, std::int64_t min, std::int64_t max);
    std::int64_t money(std::string_view name) { return integer(name, 0, kMaxMoney); }
    std::int64_t money_or(std::string_view name, std::int64_t fallback) {
        return integer_or(name, 0, kMaxMoney, fallback);
    }
    std::optional<std::int64_t> nullish_money(std::string_view name) { return nullish_integer(name, 0, kMaxMoney); }
    bool boolean(std::string_view name);
    bool boolean_or(std::string_view name, bool fallback);
    std::optional<bool> optional_boolean(std::string_view name);
    Seconds timestamp(std::string_view name);
    std::optional<Seconds> optional_timestamp(std::string_view name);
    std::int64_t date(std::string_view name);  // days since the epoch
    std::string one_of(std::string_view name, std::initializer_list<std::string_view> values);
    std::string one_of_or(std::string_view name, std::initializer_list<std::string_view> values,
                          std::string_view fallback);
    // One of the words of the vocabulary E, named in its table's order when refused.
    template <Vocabulary E>
    E word(std::string_view name) {
        const Json* v = get(name);
        if (v != nullptr && v->is_string()) {
            if (const auto value = parse_word<E>(v->get_ref<const std::string&>())) return *value;
        }
        std::vector<std::string_view> words;
        for (const auto& w : words_of(E{})) words.push_back(w.text);
        fail_one_of(name, words);
        return words_of(E{})[0].value;
    }
    std::string email(std::string_view name);
    std::string color_or(std::string_view name, std::string_view fallback);
    // A list of at most `max` UUIDs in lower case, repeats dropped; absent is an
    // empty list unless `required`.
    std::vector<std::string> uuid_list(std::string_view name, std::size_t max, bool required);
    // `currency` may be absent or "USD".
    void currency();

    // Records a failure found by the caller's own rule.
    void fail(std::string message);
    [[nodiscard]] bool ok() const { return !error_; }
    [[nodiscard]] Outcome<void> check() const;

private:
    const Json* get(std::string_view name) const;
    void fail_field(std::string_view name, std::string_view rule);
    void fail_one_of(std::string_view name, std::span<const std::string_view> values);

    const Json& body_;
    std::optional<std::string> error_;
};

// "projectId" -> "Project", "businessEmail" -> "Business email".
[[nodiscard]] std::string field_label(std::string_view name);

}  // namespace kes::server
