#pragma once
// Writes JSON text straight into a string, for large replies where building a
// tree first would cost more than the work behind it. Keys and values appear in
// the order written. Strings that are not valid UTF-8 get U+FFFD for the bad
// bytes, as the tree replies do. Not thread-safe; one writer per reply.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

namespace kes::server {

class JsonWriter {
public:
    JsonWriter& begin_object();
    JsonWriter& end_object();
    JsonWriter& begin_array();
    JsonWriter& end_array();
    // The key of the next value inside an object: a name of this program's own,
    // written as it is (no quote, backslash or control characters in it).
    JsonWriter& key(std::string_view name);

    JsonWriter& value(std::string_view text);
    JsonWriter& value(const std::string& text) { return value(std::string_view(text)); }
    JsonWriter& value(const char* text) { return value(std::string_view(text)); }
    JsonWriter& value(std::int64_t number);
    JsonWriter& value(int number) { return value(static_cast<std::int64_t>(number)); }
    JsonWriter& value(bool flag);
    JsonWriter& value(double number);
    JsonWriter& value(std::nullptr_t);
    template <class T>
    JsonWriter& value(const std::optional<T>& maybe) {
        return maybe ? value(*maybe) : value(nullptr);
    }
    // A small tree, written as its compact text.
    JsonWriter& value(const nlohmann::json& tree);

    // key(name).value(v) in one call.
    template <class T>
    JsonWriter& field(std::string_view name, const T& v) {
        key(name);
        return value(v);
    }

    [[nodiscard]] std::string take() { return std::move(out_); }
    // Hands over the text so far and goes on as if one value had been written
    // here: that value is written elsewhere, to go between the two texts.
    [[nodiscard]] std::string split() {
        need_comma_ = true;
        return std::exchange(out_, {});
    }
    void reserve(std::size_t bytes) { out_.reserve(bytes); }

private:
    void separate();
    void string(std::string_view text);

    std::string out_;
    bool need_comma_ = false;
};

}  // namespace kes::server
